// The print information the printing views read: paper, margins, scale,
// centring and where the output goes (a printer, or a PDF file). One shared
// instance holds the program's settings; a print operation runs with its own
// copy, which is the current one while it runs. Behind one presenter the
// print dialog lets a person change it, or a test answers as it scripted.
#pragma once

#include "Foundation/Value.h"

#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPrinter;
class QWidget;

namespace AppKit {

struct PrintInfo {
    QPageSize paper = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Points.
    double topMargin = 36;
    double leftMargin = 36;
    double bottomMargin = 36;
    double rightMargin = 36;
    double scalingFactor = 1.0;
    bool verticallyCentered = false;
    bool horizontallyCentered = false;
    // A PDF file; a printer (the default one) when none.
    std::optional<std::string> pdfPath;

    // The paper (turned for landscape) less its margins, in points.
    QSizeF printableSize() const;
    // A printer set up from this information.
    void configure(QPrinter& printer) const;
    // What a printer's page set-up holds: paper, orientation and margins.
    void takePageLayout(QPrinter const& printer);

    // The page set-up as it is stored: {"paper" (a QPageSize id),
    // "orientation" (0 portrait, 1 landscape), "margins" [left, top, right,
    // bottom] in points, "verticallyCentred"}.
    Foundation::Dictionary pageSetupDictionary() const;
    // A stored page set-up applied entry by entry: an entry of the wrong
    // type, an unknown paper or orientation, or margins that are not four
    // finite non-negative numbers leaving room on the paper are skipped.
    // Answers whether every entry was taken.
    bool applyPageSetupDictionary(Foundation::Dictionary const& setUp);

    static PrintInfo& shared();
    // The running operation's information, else the shared one.
    static PrintInfo& current();
    // For the life of the object, `info` is the current information.
    class Operation {
    public:
        explicit Operation(PrintInfo& info);
        ~Operation();
        Operation(Operation const&) = delete;
        Operation& operator=(Operation const&) = delete;

    private:
        PrintInfo* previous_;
    };
};

class PrintPanelPresenter {
public:
    virtual ~PrintPanelPresenter() = default;
    // Lets the information be changed; false when cancelled.
    virtual bool runPrintPanel(PrintInfo& info) = 0;

    // The one installed (the Qt print dialog unless a test installs its own).
    static std::shared_ptr<PrintPanelPresenter> shared();
    // Null puts the Qt dialog back.
    static void setShared(std::shared_ptr<PrintPanelPresenter> presenter);
};

// QPrintDialog, application-modal, named "printPanel". Without a printer
// the dialog can only write a PDF file: it proposes "<document>.pdf" in the
// home folder, as Qt's own dialog does on X11.
class QtPrintPanelPresenter : public PrintPanelPresenter {
public:
    bool runPrintPanel(PrintInfo& info) override;
    // The document's name, which the proposed file is named after.
    static constexpr char documentName[] = "Skiffa Clips";
};

// The page set-up panel: paper, orientation and margins.
class PageLayoutPresenter {
public:
    virtual ~PageLayoutPresenter() = default;
    // Lets the set-up be changed, as a sheet over `window` (application-
    // modal without one); false when cancelled, the information unchanged.
    virtual bool runPageLayout(PrintInfo& info, QWidget* window) = 0;

    // The one installed (the Qt page set-up dialog unless a test installs
    // its own); null puts the Qt dialog back.
    static std::shared_ptr<PageLayoutPresenter> shared();
    static void setShared(std::shared_ptr<PageLayoutPresenter> presenter);
};

// QPageSetupDialog, named "pageLayoutPanel".
class QtPageLayoutPresenter : public PageLayoutPresenter {
public:
    bool runPageLayout(PrintInfo& info, QWidget* window) override;
};

// Answers scripted in order (cancelled when none is left); an answer
// replaces the information it was shown.
class ScriptedPageLayoutPresenter : public PageLayoutPresenter {
public:
    void script(std::optional<PrintInfo> answer) { answers_.push_back(std::move(answer)); }
    std::vector<PrintInfo> const& shown() const { return shown_; }
    bool runPageLayout(PrintInfo& info, QWidget* window) override;

private:
    std::vector<std::optional<PrintInfo>> answers_;
    std::size_t answered_ = 0;
    std::vector<PrintInfo> shown_;
};

// Answers scripted in order (with nothing scripted, cancelled); each answer
// may set the output to a PDF file. Keeps what it was shown.
class ScriptedPrintPanelPresenter : public PrintPanelPresenter {
public:
    struct Answer {
        bool print = true;
        std::optional<std::string> pdfPath;
    };
    void script(Answer answer) { answers_.push_back(std::move(answer)); }
    std::vector<PrintInfo> const& shown() const { return shown_; }
    bool runPrintPanel(PrintInfo& info) override;

private:
    std::vector<Answer> answers_;
    std::size_t answered_ = 0;
    std::vector<PrintInfo> shown_;
};

} // namespace AppKit
