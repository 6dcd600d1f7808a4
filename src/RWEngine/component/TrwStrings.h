#pragma once

// TrwPersistent: base of the attribute objects of print objects (fonts, pictures). TrwStrings: a
// string list stored as the custom property "Strings".

#include "RWEngine/component/Persistent.h"

#include <functional>
#include <string>
#include <vector>

namespace dav {

class TrwPersistent : public TPersistent
{
public:
    using TChangeHook = std::function<void(TrwPersistent&)>;

    explicit TrwPersistent(TPersistent* owner = nullptr)
        : m_owner(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TPersistent* Owner() const { return m_owner; }

    void SetOnChange(TChangeHook hook) { m_onChange = std::move(hook); }

    // Copies source, then Changed.
    virtual void Assign(const TPersistent& source);
    // Calls the change hook when one is attached.
    virtual void Changed();

private:
    TPersistent* m_owner;
    TChangeHook m_onChange;
};

class TrwStrings : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::vector<std::string>& Lines() const { return m_lines; }

    std::vector<std::string>& Lines() { return m_lines; }

    size_t Count() const { return m_lines.size(); }

    void Add(std::string line) { m_lines.push_back(std::move(line)); }

    void Clear() { m_lines.clear(); }

    // The lines joined, each followed by CR LF.
    std::string Text() const;
    void SetText(std::string_view text);

    void DefineProperties(TFiler& filer) override;

    friend bool operator==(const TrwStrings& a, const TrwStrings& b)
    {
        return a.m_lines == b.m_lines;
    }

private:
    std::vector<std::string> m_lines;
};

} // namespace dav
