#include "Platform/AppKit/PanelPresenter.h"

#include "Platform/AppKit/Window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QUrl>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QGridLayout>

#include <mutex>

namespace AppKit {

namespace {
std::mutex presenterMutex;
std::shared_ptr<PanelPresenter>& installed()
{
    static std::shared_ptr<PanelPresenter> presenter = std::make_shared<QtPanelPresenter>();
    return presenter;
}

// Lists only the items the request's filter lets through.
class PanelFilterModel : public QSortFilterProxyModel {
public:
    explicit PanelFilterModel(std::function<bool(std::string const&)> shows) : shows_(std::move(shows)) {}

protected:
    bool filterAcceptsRow(int row, QModelIndex const& parent) const override
    {
        auto const* const files = qobject_cast<QFileSystemModel const*>(sourceModel());
        if (files == nullptr)
            return true;
        return shows_(files->filePath(files->index(row, 0, parent)).toStdString());
    }

private:
    std::function<bool(std::string const&)> shows_;
};
} // namespace

std::shared_ptr<PanelPresenter> PanelPresenter::shared()
{
    std::lock_guard const lock(presenterMutex);
    return installed();
}

void PanelPresenter::setShared(std::shared_ptr<PanelPresenter> presenter)
{
    std::lock_guard const lock(presenterMutex);
    installed() = presenter ? std::move(presenter) : std::make_shared<QtPanelPresenter>();
}

std::optional<std::vector<std::string>> QtPanelPresenter::runModal(PanelRequest const& request)
{
    QFileDialog dialog(request.sheetWindow, QString::fromStdString(request.title),
                       QString::fromStdString(request.directory));
    dialog.setObjectName("panel");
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
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!request.allowedFileTypes.empty()) {
            QStringList patterns;
            for (std::string const& type : request.allowedFileTypes)
                patterns << QStringLiteral("*.") + QString::fromStdString(type);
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
                grid->addWidget(accessory, grid->rowCount(), 0, 1, -1);
            }
        break;
    case PanelRequest::Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (request.shouldShowFilename)
        dialog.setProxyModel(new PanelFilterModel(request.shouldShowFilename));
    if (AppKit::runModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    if (accessory != nullptr)
        *request.accessoryCheckBoxState = accessory->isChecked();
    std::vector<std::string> paths;
    for (QString const& path : dialog.selectedFiles())
        paths.push_back(path.toStdString());
    return paths;
}

std::optional<std::vector<std::string>> ScriptedPanelPresenter::runModal(PanelRequest const& request)
{
    requests_.push_back(request);
    if (answered_ >= answers_.size())
        return std::nullopt;
    return answers_[answered_++];
}

} // namespace AppKit
