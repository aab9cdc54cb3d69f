/*
 * Runs open, save and folder panels for callers that fill in a PanelRequest. The installed
 * presenter is shared by the whole process behind a mutex, and shared() returns an owning copy, so
 * a caller's presenter lives on when another is installed. QtPanelPresenter turns the request into
 * a dialog, runs it and reads the paths back only once it was accepted. ScriptedPanelPresenter
 * records the request and hands out its next answer. A cancelled panel and a used-up script both
 * give an empty optional.
 */
#include "Platform/AppKit/PanelPresenter.h"

#include "Platform/AppKit/Window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QUrl>
#include <QFileInfo>
#include <QLineEdit>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QGridLayout>

#include <algorithm>
#include <mutex>

namespace AppKit {

namespace {
// Guards the installed pointer only; it is not held while a panel runs.
std::mutex presenterMutex;
std::shared_ptr<PanelPresenter>& installedPresenter()
{
    // Returns a reference to the static itself, so callers hold presenterMutex for as long as they
    // use it.
    static std::shared_ptr<PanelPresenter> presenter = std::make_shared<QtPanelPresenter>();
    return presenter;
}

// An open panel in which folders and files may be chosen together: Qt's
// dialog in its several-files mode enters a folder chosen with Open; this
// one answers the selected items, folders and files alike. Typed names
// that name nothing are left to the dialog, which says so.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void setTakesFolders(bool takes) { takesFolders_ = takes; }

    void accept() override
    {
        // Without folders to take, Qt's own checks and its entering of folders apply unchanged.
        if (!takesFolders_)
            return QFileDialog::accept();
        // The empty test matters: all_of is true for an empty list, and an empty name field would
        // then count as a valid choice.
        auto const allExist = [](QStringList const& paths) {
            return !paths.isEmpty() &&
                   std::all_of(paths.begin(), paths.end(), [](QString const& path) { return QFileInfo::exists(path); });
        };
        // The names in the field, else the list's selection (a name left
        // from the folder just entered names nothing), else the folder shown.
        QStringList chosen = typedNames();
        // After entering /media/Disc the field may still say "Disc", which gives /media/Disc/Disc.
        // That does not exist, so the selection is used.
        if (!allExist(chosen))
            chosen = selectedFiles();
        if (chosen.isEmpty())
            chosen << directory().absolutePath();
        // Still something that does not exist: chosen_ stays as it was and the file dialog deals
        // with the name.
        if (!allExist(chosen))
            return QFileDialog::accept();
        chosen_ = chosen;
        // Steps over QFileDialog::accept, which would enter a chosen folder, and closes the dialog
        // as accepted.
        QDialog::accept();
    }

    QStringList const& chosen() const { return chosen_; }

private:
    // The names in the name field, as the list's selection shows them
    // ("Disc" or "\"Disc\" \"a.MXF\""), or typed: relative ones in the
    // folder shown.
    QStringList typedNames() const
    {
        // Finds the field by the object name Qt gives it in its own widget dialog. If it is not
        // found, the text is empty and accept falls back to the selection.
        auto const* const field = findChild<QLineEdit*>("fileNameEdit");
        QString const text = field ? field->text().trimmed() : QString();
        QStringList names;
        if (text.isEmpty())
            return names;
        if (text.startsWith(QLatin1Char('"'))) {
            // The text "Disc" "a.MXF", quotes included, splits into an empty part, Disc, a space,
            // a.MXF and an empty part, so the names sit at the odd indexes 1 and 3.
            QStringList const parts = text.split(QLatin1Char('"'));
            for (int i = 1; i < parts.size(); i += 2)
                if (!parts[i].isEmpty())
                    names << parts[i];
        } else {
            names << text;
        }
        QStringList paths;
        // An absolute name stays as it is; "Disc" with /media shown becomes /media/Disc. cleanPath
        // then folds any ".." and doubled slashes.
        for (QString const& name : names)
            paths << QDir::cleanPath(QDir(directory()).absoluteFilePath(name));
        return paths;
    }


    bool takesFolders_ = false;
    QStringList chosen_;
};

// Lists only the items the request's filter lets through.
class PanelFilterModel : public QSortFilterProxyModel {
public:
    // The function must not be empty, since calling an empty one throws; runModal installs this
    // model only when the request has one.
    explicit PanelFilterModel(std::function<bool(std::string const&)> shows) : shows_(std::move(shows)) {}

protected:
    bool filterAcceptsRow(int row, QModelIndex const& parent) const override
    {
        auto const* const files = qobject_cast<QFileSystemModel const*>(sourceModel());
        if (files == nullptr)
            return true;
        // Folders are asked about as well as files, and a refused folder hides everything under
        // it.
        return shows_(files->filePath(files->index(row, 0, parent)).toStdString());
    }

private:
    std::function<bool(std::string const&)> shows_;
};
} // namespace

std::shared_ptr<PanelPresenter> PanelPresenter::shared()
{
    std::lock_guard const lock(presenterMutex);
    return installedPresenter();
}

void PanelPresenter::setShared(std::shared_ptr<PanelPresenter> presenter)
{
    std::lock_guard const lock(presenterMutex);
    installedPresenter() = presenter ? std::move(presenter) : std::make_shared<QtPanelPresenter>();
}

std::optional<std::vector<std::string>> QtPanelPresenter::runModal(PanelRequest const& request)
{
    FilesAndFoldersDialog dialog(request.sheetWindow, QString::fromStdString(request.title),
                                 QString::fromStdString(request.directory));
    // Only open panels honour canChooseDirectories; the other kinds ignore it.
    bool const filesAndFolders = request.kind == PanelRequest::Kind::Open && request.canChooseDirectories;
    dialog.setTakesFolders(filesAndFolders);
    dialog.setObjectName("panel");
    // Set before the other properties because the name field lookup, the check box in the grid and
    // the proxy model all work on Qt's own widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.places.empty()) {
        QList<QUrl> places;
        for (std::string const& place : request.places)
            places << QUrl::fromLocalFile(QString::fromStdString(place));
        dialog.setSidebarUrls(places);
    }
    if (!request.message.empty())
        dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(request.message));
    if (!request.prompt.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    QCheckBox* accessory = nullptr;
    switch (request.kind) {
    case PanelRequest::Kind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Stays a files mode even when folders may be chosen; FilesAndFoldersDialog::accept is
        // what lets folders through.
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!request.allowedFileTypes.empty()) {
            QStringList patterns;
            for (std::string const& type : request.allowedFileTypes)
                patterns << QStringLiteral("*.") + QString::fromStdString(type);
            // Spaces separate patterns within one filter: "mov" and "mxf" become "*.mov *.mxf",
            // shown together.
            dialog.setNameFilter(patterns.join(' '));
        }
        break;
    case PanelRequest::Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(QString::fromStdString(request.nameFieldValue));
        if (!request.accessoryCheckBoxTitle.empty() && request.accessoryCheckBoxState != nullptr)
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
                accessory = new QCheckBox(QString::fromStdString(request.accessoryCheckBoxTitle), &dialog);
                accessory->setObjectName("accessory");
                accessory->setChecked(*request.accessoryCheckBoxState);
                // rowCount is the first free row, so the box lands below everything else, and the
                // column span of -1 stretches it to the right edge. The dialog owns it.
                grid->addWidget(accessory, grid->rowCount(), 0, 1, -1);
            }
        break;
    case PanelRequest::Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // The dialog takes ownership of the model.
    if (request.shouldShowFilename)
        dialog.setProxyModel(new PanelFilterModel(request.shouldShowFilename));
    // Returning here leaves the caller's check box state untouched on cancel.
    if (AppKit::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    // Written only now, so the caller's bool must stay alive until the panel has closed.
    if (accessory != nullptr)
        *request.accessoryCheckBoxState = accessory->isChecked();
    std::vector<std::string> paths;
    // chosen() holds what the overridden accept settled on, which may be typed names or the folder
    // shown rather than the list's selection.
    for (QString const& path : filesAndFolders ? dialog.chosen() : dialog.selectedFiles())
        paths.push_back(path.toStdString());
    return paths;
}

std::optional<std::vector<std::string>> ScriptedPanelPresenter::runModal(PanelRequest const& request)
{
    // Recorded before the script is consulted, so a request that finds no answer left is still
    // kept.
    requests_.push_back(request);
    if (answered_ >= answers_.size())
        return std::nullopt;
    // A scripted cancel is an empty optional and uses up its turn like any other answer. The check
    // box state is not touched.
    return answers_[answered_++];
}

} // namespace AppKit
