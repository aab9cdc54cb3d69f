// The print information the printing views read: paper, margins, scale,
// centring and where the output goes (a printer, or a PDF file). One shared
// instance holds the program's settings; a print operation runs with its own
// copy, which is the current one while it runs. Behind one presenter the
// print dialog lets a person change it, or a test answers as it scripted.
#pragma once

#include <QPageSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPrinter;

namespace AppKit {

struct PrintInfo {
    QPageSize paper = QPageSize(QPageSize::A4);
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

    // The paper less its margins, in points.
    QSizeF printableSize() const;
    // A printer set up from this information.
    void configure(QPrinter& printer) const;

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

// QPrintDialog, application-modal, named "printPanel".
class QtPrintPanelPresenter : public PrintPanelPresenter {
public:
    bool runPrintPanel(PrintInfo& info) override;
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
