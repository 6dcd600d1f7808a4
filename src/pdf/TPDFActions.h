#pragma once

// Actions, link annotations and the outline tree of a PDF document.

#include "QvClasses/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace dav {

class TPDFDocument;
class TPDFPage;

class TPDFAction
{
public:
    virtual ~TPDFAction() = default;
    int ObjectNumber = 0;
    TPDFAction* Next = nullptr; // a chained action, owned by the document's action list
    virtual void Write(TPDFDocument& document) = 0;
};

class TPDFURLAction : public TPDFAction
{
public:
    const std::string& URL() const { return m_url; }

    // "URL cannot be empty" for an empty URL.
    void SetURL(const std::string& url);
    void Write(TPDFDocument& document) override;

private:
    std::string m_url;
};

class TPDFActions
{
public:
    // Registers an action (its number allocated if it has none); "Generation PDF file not
    // activated" outside a document.
    TPDFAction& Add(TPDFDocument& document, std::unique_ptr<TPDFAction> action);

    size_t Count() const { return m_actions.size(); }

    TPDFAction& operator[](size_t index) const { return *m_actions[index]; }

    void Clear() { m_actions.clear(); }

private:
    std::vector<std::unique_ptr<TPDFAction>> m_actions;
};

class TPDFActionAnnotation
{
public:
    // "Annotation must have TPDFPage as owner" without a page. Takes an object number at once.
    explicit TPDFActionAnnotation(TPDFPage* page);
    int ObjectNumber = 0;
    std::string Border = "[0 0 1]";
    TColor Color = 0xFFFF;
    int Flags = 0;
    // In points, rounded to integers.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    TPDFAction* Action = nullptr;
    // Rectangle in device units of the page.
    void SetDeviceRect(double left, double top, double right, double bottom);
    void Write(TPDFDocument& document);

private:
    TPDFPage* m_page;
};

class TPDFOutlineItem
{
public:
    std::string Title;
    int Charset = -1; // -1: the title is written as a literal string
    TColor Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Opened = false;
    TPDFAction* Action = nullptr;
    int ObjectNumber = 0;
    TPDFOutlineItem* Parent = nullptr;
    std::vector<std::unique_ptr<TPDFOutlineItem>> Children;

    TPDFOutlineItem& AddChild(const std::string& title);
};

class TPDFOutlines
{
public:
    TPDFOutlineItem& Add(const std::string& title);
    size_t Count() const; // all items, at every level

    bool Empty() const { return m_items.empty(); }

    void Clear() { m_items.clear(); }

    // Numbers every item, writes them and the root.
    void Write(TPDFDocument& document, int rootNumber);

private:
    std::vector<std::unique_ptr<TPDFOutlineItem>> m_items;
};

} // namespace dav
