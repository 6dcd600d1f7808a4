#pragma once

// TrwOneRepPreview: the preview frame. A toolbar over one of three views: the page view (the
// screen page in a grey scroll box) for archives, the text view for text, and the XML view. It
// holds a list of results (a group) with a report list to switch between them, navigates pages,
// zooms, prints, marks, searches, opens and saves results and edits their protection.

#include "QvClasses/DualStream.h"
#include "RWEngine/model/TrwResultEntries.h"
#include "RWEngine/security/Envelope.h"

#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolBar;

namespace dav {

class TBusyCursorIndicator;
class TrwPrintDialog;
class TdaVivezevPage;
class TrwFindDialog;
class TrwTextView;
class TrwXmlView;
class TStream;

class TrwOneRepPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TrwOneRepPreview(QWidget* parent = nullptr);
    ~TrwOneRepPreview() override;

    virtual void AfterPrint();
    virtual void SetActionsEnabled(bool enabled);
    // Closes the shown result, first asking to save the changes of a file opened by name when
    // the document differs from that file.
    virtual void ClosePreview();
    // Shows s as archive, XML or text, by its content.
    virtual void ShowStream(TStream& s);
    virtual void ShowDualStream(ICvDualStream& holder);

    // The results of a group: the report list gets their names and the first is shown.
    void SetResults(const TdaVivezevInfoRec& info);
    void GoToPage(int32_t n);
    void RefreshPage();
    void CenterPage();
    void ApplyZoom();
    void SetRestricted(bool restricted);
    // rwRRTRWA, rwRRTASCII or rwRRTXML for the visible view.
    TrwReportResultFormatType CurrentView() const;
    void CloseDialogs();
    void FitToolbar();

    // Opening and saving by name. Errors propagate to the caller. After a save of a file opened
    // by name, the saved file is the document: the frame reads it, the window shows its name
    // and nothing is unsaved.
    void OpenFile(const std::string& name);
    void SaveToFile(const std::string& name);
    void ExportPdf(const std::string& name);
    // Whether the document opened by name differs from its file (marks or protection changed).
    bool DocumentModified() const;
    // The message for a file that could not be opened: the error's text, then the file.
    static QString OpenErrorText(const std::string& name, const std::exception& error);
    // The save dialog's file name gets the extension of the selected filter.
    void AdjustSaveExtension();

    // Runs the Open action's work with a given name: asks to save the changes of the shown
    // file, opens the new one, and only then clears the report list, closes the shown result
    // and shows the new one. An error is shown as a message and leaves the shown result as it
    // was. Answers whether it opened.
    bool OpenByUser(const std::string& name);

    // --- state ---------------------------------------------------------------------------------
    bool ConvertOldFormat = false;
    bool OpenAllowed = false;

    TdaVivezevPage* Page() const { return m_page; }

    TrwTextView* TextView() const { return m_textView; }

    TrwXmlView* XmlView() const { return m_xmlView; }

    TStream* Stream() const { return m_stream; }

    const std::string& FileName() const { return m_fileName; }

    const TrwRWASecurityRec& Security() const { return m_security; }

    bool SecurityChanged() const { return m_securityChanged; }

    bool Restricted() const { return m_restricted; }

    const std::string& XmlFile() const { return m_xmlFile; }

    bool OwnsTempFolder() const { return m_ownsTempFolder; }

    const TdaVivezevInfoRec& Results() const { return m_results; }

    // The save dialog's state: proposed name, filter (description and pattern pairs separated
    // by "|") and selected filter from 1.
    QString SaveFileName;
    QString SaveFilter;
    int SaveFilterIndex = 1;

    // Room kept on each side of a found text scrolled into view (the scroll bars' margins).
    static constexpr int kScrollBarMargin = 16;

    // Zoom beyond the three fixed modes: Ctrl+wheel and Ctrl+plus/minus step through these
    // zoom factors (1 is As Is) and stop at the fit modes on the way.
    static const std::vector<double>& ZoomSteps();
    void ZoomIn();
    void ZoomOut();
    // The zoom factor relative to As Is.
    double ZoomFactor() const;

    // The views and panels, for the window and for checks.
    QToolBar* ToolBar() const { return m_toolBar; }

    QScrollArea* ScrollBox() const { return m_scrollBox; }

    QWidget* PagePanel() const { return m_pagePanel; }

    QLabel* PageNumberLabel() const { return m_pageNumber; }

    QWidget* TextPositionPanel() const { return m_textPosPanel; }

    QLabel* PositionLabel() const { return m_position; }

    QLabel* CharCodeLabel() const { return m_charCode; }

    QWidget* ReportPanel() const { return m_reportPanel; }

    QComboBox* ReportList() const { return m_reportList; }

    TrwFindDialog* FindDialog() const { return m_findDialog; }

    // Whether a panel of the toolbar is shown.
    bool PanelShown(QWidget* panel) const;

    // Whether the page view's scroll bars are shown (as the zoom set them).
    bool HorzScrollBarShown() const { return m_hbarShown; }

    bool VertScrollBarShown() const { return m_vbarShown; }

    // The actions, named as their objects.
    QAction* actOpen;
    QAction* actSave;
    QAction* actSecurity;
    QAction* actPrint;
    QAction* actPrinterSetup;
    QAction* actAsIs;
    QAction* actFitToWnd;
    QAction* actFitToWidth;
    QAction* actSearchText;
    QAction* actMarking;
    QAction* actFirst;
    QAction* actPrev;
    QAction* actNext;
    QAction* actLast;
    QAction* actDown;
    QAction* actUp;
    QAction* actLeft;
    QAction* actRight;
    QAction* actHome;
    QAction* actEnd;
    QAction* actCtrlLeft;
    QAction* actCtrlRight;
    QAction* actCtrlUp;
    QAction* actCtrlDown;
    QAction* actJumpToPage;
    QAction* actZoomIn;
    QAction* actZoomOut;

    // The actions of the category "Navigation", in the order of their table.
    const std::vector<QAction*>& NavigationActions() const { return m_navigation; }

signals:
    // A file was opened by the user (Open action or a dropped file).
    void FileOpened();
    // The document is now another file (it was saved under another name).
    void FileNameChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A result file read by name, not yet shown.
    struct TOpenedFile
    {
        std::unique_ptr<TStream> Stream;
        TrwRWASecurityRec Security;
    };

    // Reads a result file without touching the shown result: converts a legacy archive (when
    // allowed and confirmed), opens an envelope with the password asked of the user, and reads
    // an archive's header so that a damaged file fails here. Nothing when the user declined
    // the conversion.
    std::optional<TOpenedFile> ReadResultFile(const std::string& name);
    void ShowFile(const std::string& name, TOpenedFile file);
    // Asks "Do you want to save changes?" when the document differs from its file; Yes saves.
    void AskToSaveChanges();
    // ClosePreview without the question.
    void CloseResult();
    // Writes the shown result to name with the given protection, storing changed marks; answers
    // the plain copy an envelope was made of (nothing for a plain file).
    std::unique_ptr<TStream> WriteResultFile(
            const std::string& name, const TrwRWASecurityRec& security);
    // The file just saved becomes the document.
    void TakeSavedFile(const std::string& name, std::unique_ptr<TStream> plain);
    // The text and XML views have no pages: paging, zoom, marking and printing are off.
    void DisablePageActions();
    void CreateActions();
    void CreateToolBar();
    void CreateViews();
    QAction* NewAction(
            const char* name,
            const QString& caption,
            const QString& hint,
            const QKeySequence& shortcut,
            void (TrwOneRepPreview::*handler)());
    // Runs an action's work, showing an error as a message (the actions' error handling).
    void Guarded(void (TrwOneRepPreview::*handler)());

    void ShowArchive(TStream& s);
    void ShowXml(TStream& s);
    void ShowText(TStream& s);
    void ReportListChange();
    void UpdateReportPanel();
    void ShowPagePanel(bool pagePanel);
    void SetPanelShown(QWidget* panel, bool shown);
    void SetNavigationEnabled(bool enabled);
    void UpdatePageNumber();
    void SetScrollBars(bool horizontal, bool vertical);
    void ScrollBy(Qt::Orientation orientation, int delta);
    void ScrollTo(Qt::Orientation orientation, int position);
    void ScrollIntoView(const QRect& r);
    int ScrollBarExtent() const;
    void ApplyScale(double s);
    void SetZoomMode(QAction* mode);
    void StepZoom(bool in);
    bool RunSaveDialog();
    // The result's name for the print job: the report list's text, else the file's name.
    std::string PrintJobName() const;
    void FreeFileStream();
    void UpdateTextPosition(int line, int column, int charCode);
    void ReadSettings();

    // Action handlers.
    void actOpenExecute();
    void actSaveExecute();
    void actSecurityExecute();
    void actPrintExecute();
    void actPrinterSetupExecute();
    void actAsIsExecute();
    void actFitToWndExecute();
    void actFitToWidthExecute();
    void actSearchTextExecute();
    void actMarkingExecute();
    void actFirstExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLastExecute();
    void actDownExecute();
    void actUpExecute();
    void actLeftExecute();
    void actRightExecute();
    void actHomeExecute();
    void actEndExecute();
    void actCtrlLeftExecute();
    void actCtrlRightExecute();
    void actCtrlUpExecute();
    void actCtrlDownExecute();
    void actJumpToPageExecute();
    void actZoomInExecute();
    void actZoomOutExecute();

    // Page-view search.
    void FindNext(const QString& text);
    void FindDialogShown();
    void FindDialogClosed();

    TdaVivezevInfoRec m_results;
    TComPtr<ICvDualStream> m_shownHolder;
    std::unique_ptr<TStream> m_fileStream;
    TStream* m_stream = nullptr;
    TdaVivezevPage* m_page = nullptr;
    std::string m_fileName;
    TrwRWASecurityRec m_security;
    // The protection of the document's file, as opened or last saved.
    TrwRWASecurityRec m_savedSecurity;
    bool m_securityChanged = false;
    bool m_restricted = false;
    bool m_actionsEnabled = false;
    // The access rules allow printing (and so the export to PDF).
    bool m_printAllowed = false;
    std::string m_xmlFile;
    bool m_ownsTempFolder = false;
    // The zoom when no fixed mode is chosen, relative to As Is.
    double m_customZoom = 1.0;
    bool m_hbarShown = false;
    bool m_vbarShown = false;
    bool m_autoScroll = true;

    std::vector<QAction*> m_navigation;
    QActionGroup* m_zoomGroup = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_pagePanelAction = nullptr;
    QAction* m_textPosPanelAction = nullptr;
    QAction* m_reportPanelAction = nullptr;
    QWidget* m_pagePanel = nullptr;
    QLabel* m_pageNumber = nullptr;
    QWidget* m_textPosPanel = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_charCode = nullptr;
    QWidget* m_reportPanel = nullptr;
    QComboBox* m_reportList = nullptr;
    QStackedWidget* m_views = nullptr;
    QScrollArea* m_scrollBox = nullptr;
    QWidget* m_pageHost = nullptr;
    TrwTextView* m_textView = nullptr;
    QWidget* m_browserView = nullptr;
    TrwXmlView* m_xmlView = nullptr;
    TrwFindDialog* m_findDialog = nullptr;
    std::unique_ptr<TBusyCursorIndicator> m_busy;
    std::unique_ptr<TrwPrintDialog> m_printDialog;
    // The page range the print dialog offers: 1 to this.
    int32_t m_printPageCount = 0;
};

} // namespace dav
