/*
 * Builds the metadata column, with its header, form panes and lists, and keeps it filled from the
 * one selected clip. A change of the file selection leads to showClip, which binds the forms to
 * the display metadata of the clip or its source, fills the lists and rewrites the collapsed
 * summaries. Metadata that is read later comes back through an observer on the clip and is taken
 * up on the main thread. Observers are kept as tokens for the destructor, which also clears the
 * callbacks left in the widgets.
 */
#include "ConverterApplication/interface/metadata/LumoMetadataController.h"

#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/LumoContainerView.h"
#include "ConverterApplication/interface/metadata/LumoCollapsibleViews.h"
#include "ConverterApplication/interface/metadata/LumoMetadataForm.h"
#include "ConverterApplication/interface/metadata/LumoMetadataHeader.h"
#include "ConverterApplication/interface/metadata/LumoMetadataTableContainer.h"
#include "ConverterApplication/interface/splits/LumoSplitView.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/interface/tables/LumoInOutPointTableView.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Foundation/RunLoop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

using Pane = LumoMetadataPanes::Pane;

// Whose display metadata a pane's fields are bound to.
enum class MetadataSubject { Source, Clip };

// Ties a pane to its title, its rows and the object they are read from, so that one loop in the
// constructor can build the form panes. The span refers to the static tables below and owns
// nothing.
struct MetadataPaneContents {
    Pane pane;
    char const* title;
    MetadataSubject subject;
    std::span<LumoMetadataFieldRow const> rows;
    // The collapsed summary's key; null: the pane's first row.
    char const* summaryKey;
};

// This pane has no summary key, so its first row is also what the collapsed pane shows; a
// different first row changes the summary.
constexpr LumoMetadataFieldRow kSourceInformationRows[] = {
    {"Name:", "sourceName", nullptr, false},
    {"Type:", "sourceMediaType", nullptr, false},
    {"Size:", "sourceSizeDescription", nullptr, false},
    {"Modified:", "sourceModificationDate", nullptr, false},
    {"Locked:", "sourceLockedState", "LumoSourceLockedStateTransformer", false},
    {"Not read:", "sourceUnreadFiles", nullptr, false, true},
};
constexpr LumoMetadataFieldRow kClipInformationRows[] = {
    {"File name:", "clipFilename", nullptr, false},
    {"Type:", "clipType", nullptr, false},
    {"Size:", "clipSize", "LumoFileSizeTransformer", false},
    {"Created:", "clipCreationDate", nullptr, false},
    {"Modified:", "clipModificationDate", nullptr, false},
    {"Locked:", "clipLockedState", nullptr, false},
};
constexpr LumoMetadataFieldRow kTimeRows[] = {
    {"Start:", "clipStartTimecode", nullptr, false},
    {"End:", "clipEndTimecode", nullptr, false},
    {"Duration:", "clipDuration", nullptr, false},
    {"Timecode:", "clipTimecodeType", nullptr, false},
};
constexpr LumoMetadataFieldRow kVideoRows[] = {
    {"Format:", "clipVideoFormat", nullptr, false},
    {"Codec:", "clipVideoCodec", nullptr, false},
    {"Bit rate:", "clipVideoBitRate", nullptr, false},
    {"Edit rate:", "clipVideoEditRate", nullptr, false},
    {"Aspect ratio:", "clipVideoAspectRatio", nullptr, false},
    {"Dimensions:", "clipVideoDimensions", nullptr, false},
};
constexpr LumoMetadataFieldRow kAudioRows[] = {
    {"Format:", "clipAudioFormat", nullptr, false},
    {"Channels:", "clipAudioChannelCount", nullptr, false},
    {"Bits:", "clipAudioQuantizationBits", nullptr, false},
    {"Sample rate:", "clipAudioSampleRate", "LumoSampleRateDisplayTransformer", false},
};
constexpr LumoMetadataFieldRow kIdentificationRows[] = {
    {"Company:", "clipCompanyName", nullptr, false},
    {"Model:", "clipModelName", nullptr, false},
    {"Version:", "clipVersion", nullptr, false},
};
// The disc name has to stay row 0, because the constructor's rowEditable test picks it out by that
// number.
constexpr LumoMetadataFieldRow kSourceMetadataRows[] = {
    {"Disc name:", "sourceDisplayTitle", nullptr, true},
    {"Description:", "sourceDescription", nullptr, true},
};
constexpr LumoMetadataFieldRow kClipMetadataRows[] = {
    {"Title:", "clipTitle", nullptr, true},
    {"Creator:", "clipCreator", nullptr, true},
    {"Description:", "clipDescription", nullptr, true},
    {"Status:", "clipStatus", "LumoClipStatusTransformer", false},
};

// Covers the form panes only; the two lists are built separately in the constructor. The order
// here is just the order of building, as the column takes its own order from the display mode's
// rows.
constexpr MetadataPaneContents kMetadataPaneContents[] = {
    {Pane::SourceInformation, "Source Information", MetadataSubject::Source, kSourceInformationRows, nullptr},
    {Pane::ClipInformation, "Clip Information", MetadataSubject::Clip, kClipInformationRows, nullptr},
    {Pane::TimeMetadata, "Time", MetadataSubject::Clip, kTimeRows, nullptr},
    {Pane::VideoMetadata, "Video", MetadataSubject::Clip, kVideoRows, "videoSummary"},
    {Pane::AudioMetadata, "Audio", MetadataSubject::Clip, kAudioRows, "audioSummary"},
    {Pane::IdentificationMetadata, "Identification", MetadataSubject::Clip, kIdentificationRows,
     "identificationSummary"},
    {Pane::SourceMetadata, "Source Metadata", MetadataSubject::Source, kSourceMetadataRows, nullptr},
    {Pane::ClipMetadata, "Clip Metadata", MetadataSubject::Clip, kClipMetadataRows, nullptr},
};

QLabel* metadataPaneLabel(QString const& text)
{
    auto* const label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

std::string metadataSubclipInText(std::shared_ptr<LumoSubclip> const& row)
{
    return row ? row->displayIn() : std::string();
}

} // namespace

// Borrowed pointers only: the contents lie in the static table, and each form and summary is a
// child widget of its pane.
struct LumoMetadataController::Panes {
    struct FormPane {
        MetadataPaneContents const* contents;
        LumoMetadataForm* form;
        QLabel* summary;
    };
    std::vector<FormPane> forms;
};

// Both list controllers are optional, and a list without one gets no pane. The controllers that
// are given must outlive this object, since the callbacks refer to them and the destructor removes
// its observers from them.
LumoMetadataController::LumoMetadataController(Connections connections)
    : connections_(std::move(connections)), panes_(std::make_unique<Panes>())
{
    // Made without a parent, so until it is placed it belongs to this object; the destructor
    // deletes it in that case.
    content_ = new QWidget;
    content_->setObjectName("metadata");
    auto* const layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new LumoMetadataHeaderContainer(connections_.defaults, content_);
    header_->setObjectName("header");
    layout->addWidget(header_);
    auto* const scroll = new QScrollArea(content_);
    scroll->setObjectName("scroll");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    column_ = new LumoCollapsibleMetadataView(connections_.defaults);
    column_->setObjectName("column");

    for (MetadataPaneContents const& contents : kMetadataPaneContents) {
        auto* const form = new LumoMetadataForm(contents.rows);
        // The connection is looked up when an error occurs, and without one the error is dropped
        // silently.
        form->validationFailed = [this](Foundation::Error const& error) {
            if (connections_.presentValidationError)
                connections_.presentValidationError(error);
        };
        auto* const summary = new QLabel;
        auto* const pane = new LumoCollapsibleSubview(form, summary, metadataPaneLabel(contents.title),
                                                      connections_.defaults, column_);
        // The enum value serves as the index here, so allPanes must list the panes in the enum's
        // order.
        QString const name =
            QString::fromUtf8(LumoMetadataPanes::allPanes()[static_cast<std::size_t>(contents.pane)].name);
        pane->setObjectName(name);
        form->setObjectName(name + "Content");
        summary->setObjectName(name + "Summary");
        column_->setPane(contents.pane, pane);
        // A refresh of one form rewrites the summaries of all of them, which spares each form from
        // knowing its own label.
        form->refreshed = [this] { updateSummaries(); };
        if (contents.pane == Pane::SourceMetadata)
            // The disc name is edited for one selected source only.
            form->rowEditable = [this](std::size_t row) { return row != 0 || canEditSourceName(); };
        panes_->forms.push_back({&contents, form, summary});
    }

    // The two lists, each a table in its pane.
    if (connections_.essenceMarksController != nullptr) {
        LumoEssenceMarkRows& marks = *connections_.essenceMarksController;
        // Set before any content arrives, so that the first filling already comes out in the
        // list's fixed order.
        marks.setSortDescriptors(LumoCheckCommands::essenceMarkListSort());
        std::vector<AppKit::TableColumn> columns{
            AppKit::tableColumn<std::shared_ptr<LumoEssenceMark>>(marks, "name", "Name", [](auto const& mark) {
                return mark ? mark->displayNameUsingShowTitleDefault() : std::string();
            }),
            AppKit::tableColumn<std::shared_ptr<LumoEssenceMark>>(marks, "in", "In", [](auto const& mark) {
                return mark ? mark->displayIn() : std::string();
            }),
        };
        marks_ = new LumoMetadataTableContainer(marks, std::move(columns));
        marks_->setObjectName("essenceMarks");
        marks_->ignoresClicksBelowLastRow = true;
        auto* const summary = new QLabel;
        auto* const pane = new LumoCollapsibleSubview(marks_, summary, metadataPaneLabel("Essence Marks"),
                                                      connections_.defaults, column_);
        auto const count = [&marks, summary] {
            summary->setText(QStringLiteral("Essence marks: %1").arg(LumoCheckCommands::nonWholeClipCount(marks)));
        };
        // The notice turns a change of the rows into a change of the count key, and the observer
        // added next answers that by rewriting the label.
        markSummary_ = std::make_unique<LumoDisplaySummaryNotice>(marks, kLumoNonWholeClipCountKey);
        markCountToken_ = marks.addObserver(kLumoNonWholeClipCountKey, [count](auto const&) { count(); });
        // No change has been told yet, so the first text is set by hand.
        count();
        marks_->setCollapsibleParent(pane);
        column_->setPane(Pane::EssenceMarkList, pane);
        // The notice sent ahead of a change still finds the old selection, so only the one after
        // it scrolls.
        marksToken_ = marks.addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const& change) {
            if (!change.prior)
                scrollSelectionToVisible(*marks_, column_->isEssenceMarkListVisible());
        });
    }
    if (connections_.inOutController != nullptr) {
        LumoSubclipRows& rows = *connections_.inOutController;
        // The check box ticks a point for import (never one whose enabling
        // is inhibited); a placeholder row has none.
        AppKit::TableColumn enabled{"enabled", "", {}, {}, {}};
        // A row past the end, a null entry and a placeholder all answer with no value; they are
        // tested in that order, so that nothing is read before it is known to exist.
        enabled.checked = [&rows](std::size_t row) -> std::optional<bool> {
            if (row >= rows.arrangedCount() || !rows.arrangedObjects()[row] ||
                rows.arrangedObjects()[row]->placeholderAsBool())
                return std::nullopt;
            return rows.arrangedObjects()[row]->enabledAsBool();
        };
        enabled.setChecked = [&rows](std::size_t row, bool wish) {
            // Holding a share of the point keeps it alive even if setting it makes the controller
            // rearrange its rows.
            std::shared_ptr<LumoSubclip> const point = rows.arrangedObjects()[row];
            point->setEnabledWithBool(wish && !point->inhibitEnablingAsBool());
        };
        std::vector<AppKit::TableColumn> columns{
            std::move(enabled),
            AppKit::tableColumn<std::shared_ptr<LumoSubclip>>(rows, "name", "Name", [](auto const& row) {
                if (!row)
                    return std::string();
                std::string const name = row->displayNameUsingShowTitleDefault();
                // Subclips stand indented under their whole clip.
                return row->wholeClipAsBool() ? name : "    " + name;
            }),
            AppKit::tableColumn<std::shared_ptr<LumoSubclip>>(rows, "in", "In", metadataSubclipInText),
            AppKit::tableColumn<std::shared_ptr<LumoSubclip>>(rows, "out", "Out", [](auto const& row) {
                return row ? row->displayOut() : std::string();
            }),
        };
        auto* const table = new LumoInOutPointTableView;
        table->setPointsController(&rows);
        subclips_ = new LumoMetadataTableContainer(rows, std::move(columns), nullptr, table);
        subclips_->setObjectName("subclips");
        auto* const bar = new QWidget;
        auto* const buttons = new QHBoxLayout(bar);
        buttons->setContentsMargins(4, 2, 4, 2);
        // A plain function pointer is enough, because each command needs nothing but the rows.
        struct Command {
            char const* title;
            char const* name;
            void (*run)(LumoSubclipRows&);
        } const commands[] = {
            {"Check All", "checkAll", LumoCheckCommands::checkAll},
            {"None", "checkNone", LumoCheckCommands::checkNone},
            {"Clips", "checkClips", LumoCheckCommands::checkClips},
            {"Subclips", "checkSubclips", LumoCheckCommands::checkSubclips},
        };
        for (Command const& command : commands) {
            auto* const button = new QPushButton(QString::fromUtf8(command.title), bar);
            button->setObjectName(command.name);
            // A click must not take the keyboard focus from the table, since
            // scrollSelectionToVisible follows the selection only while the table has it.
            button->setFocusPolicy(Qt::NoFocus);
            // The function pointer is captured by value, because the array of commands ends with
            // this block while the button lives on. With the button as context, the connection
            // ends when the button does.
            QObject::connect(button, &QPushButton::clicked, button, [&rows, run = command.run] { run(rows); });
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        subclips_->addButtonBar(bar);
        table->setButtonBar(bar);
        auto* const summary = new QLabel;
        auto* const pane = new LumoCollapsibleSubview(subclips_, summary, metadataPaneLabel("Subclips"),
                                                      connections_.defaults, column_);
        auto const count = [&rows, summary] {
            summary->setText(QStringLiteral("Importable: %1").arg(LumoCheckCommands::importableCount(rows)));
        };
        subclipSummary_ = std::make_unique<LumoDisplaySummaryNotice>(rows, kLumoImportableCountKey);
        // Works like the count of the essence marks: the notice above raises this key, and the
        // label is rewritten from the rows as they then stand.
        subclipCountToken_ = rows.addObserver(kLumoImportableCountKey, [count](auto const&) { count(); });
        count();
        subclips_->setCollapsibleParent(pane);
        column_->setPane(Pane::SubclipList, pane);
        inOutToken_ = rows.addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const& change) {
            if (!change.prior)
                scrollSelectionToVisible(*subclips_, column_->isSubclipListVisible());
        });
    }
    // A list whose controller was not connected has no table here. The handler answers false when
    // no keyboard handler is connected.
    for (LumoMetadataTableContainer* table : {marks_, subclips_})
        if (table != nullptr)
            table->keyboardHandler = [this](QKeyEvent const& key) {
                return connections_.keyboardHandler && connections_.keyboardHandler(key);
            };

    // The scroll area becomes the column's owner, and the column moves its resize watching to the
    // new parent. Awakening comes after this and after the panes are set, so that the first layout
    // finds both the panes and the width to span.
    scroll->setWidget(column_);
    column_->awakeFromNib();
    if (connections_.filesController != nullptr)
        filesToken_ = connections_.filesController->addObserver(
            AppKit::SelectionKey, [this](Foundation::Observable::Change const& change) {
                if (!change.prior)
                    filesSelectionChanged();
            });
    // The observer tells only of later changes; without this call a clip that is already selected
    // would not show until the selection changed.
    filesSelectionChanged();
}

LumoMetadataController::~LumoMetadataController()
{
    // Expires the weak pointers held by refreshes already queued for the main thread, which then
    // return without touching this object.
    alive_.reset();
    if (clip_ && displayPropertiesToken_ != 0)
        clip_->removeObserver(displayPropertiesToken_);
    if (connections_.filesController != nullptr)
        connections_.filesController->removeObserver(filesToken_);
    if (connections_.inOutController != nullptr) {
        connections_.inOutController->removeObserver(inOutToken_);
        connections_.inOutController->removeObserver(subclipCountToken_);
    }
    if (connections_.essenceMarksController != nullptr) {
        connections_.essenceMarksController->removeObserver(marksToken_);
        connections_.essenceMarksController->removeObserver(markCountToken_);
    }
    if (listedProperties_)
        listedProperties_->removeObserver(listedPointsToken_);
    // The notices refer to the controllers as well, so they end together with the observers
    // removed above.
    subclipSummary_.reset();
    markSummary_.reset();
    // The panes are gone already when the window that held them went first.
    if (!content_)
        return;
    // The callbacks capture this object. They are cleared before the form loses its metadata, so
    // that nothing the form does at that moment can call back into a controller being destroyed.
    for (Panes::FormPane const& pane : panes_->forms) {
        pane.form->refreshed = nullptr;
        pane.form->rowEditable = nullptr;
        pane.form->validationFailed = nullptr;
        pane.form->setObject(nullptr);
    }
    for (LumoMetadataTableContainer* table : {marks_, subclips_})
        if (table != nullptr)
            table->keyboardHandler = nullptr;
    if (previewContentView_)
        previewContentView_->setSubviewTwoSizeDelegate(nullptr);
    // Placed content is taken out of its container and deleted here, and so is content that never
    // got a parent. Content that some other widget adopted without placeIn is left to that parent.
    bool const placed = metadataViewContainer_ != nullptr;
    if (metadataViewContainer_ && metadataViewContainer_->contentView() == content_)
        metadataViewContainer_->setContentView(nullptr);
    if (content_ && (placed || content_->parent() == nullptr))
        delete content_.data();
}

void LumoMetadataController::placeIn(LumoSplitView& previewContentView, LumoContainerView& metadataViewContainer)
{
    previewContentView_ = &previewContentView;
    metadataViewContainer_ = &metadataViewContainer;
    // From here on the split view can ask this object for the pane's smallest size.
    previewContentView.setSubviewTwoSizeDelegate(this);
    // Before the split first lays out its panes, the pane starts at its
    // smallest width (a stored layout, read when it shows, goes first).
    if (!previewContentView.isVisible())
        metadataViewContainer.resize(static_cast<int>(std::ceil(splitViewChildMinimumSize().width)),
                                     metadataViewContainer.height());
    // A clip may have been chosen before there was a container, when this call had no effect; it
    // is shown now.
    updateMetadataView();
}

void LumoMetadataController::updateMetadataView()
{
    // Without a clip the container is given null instead of a column of empty fields, while
    // content_ keeps the widgets for the next clip.
    if (metadataViewContainer_)
        setContentViewIfNeeded(*metadataViewContainer_, clip_ ? content_.data() : nullptr);
}

QWidget* LumoMetadataController::metadataContentView() const
{
    return content_.data();
}

LumoMetadataForm* LumoMetadataController::formOfPane(int pane) const
{
    // A linear search through the form panes. The two list panes hold tables and are not among
    // them, so they give null, as does a number that matches no pane.
    for (Panes::FormPane const& form : panes_->forms)
        if (static_cast<int>(form.contents->pane) == pane)
            return form.form;
    return nullptr;
}

LumoSplitViewChildSize LumoMetadataController::splitViewChildMinimumSize() const
{
    // The scroll bar's width is added so that it does not cover the widest form. A column of 260,
    // a bar of 16 and a header 40 high give 276 by 40, since the column itself asks for no height.
    int const scroller = column_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSizeF const column = column_->splitViewChildMinimumSize();
    return {column.width() + scroller, column.height() + header_->splitViewChildMinimumSize().height()};
}

void LumoMetadataController::showClip(std::shared_ptr<LumoMediaObject> clip)
{
    // The token belongs to the old clip, so the observer is removed before clip_ changes. A token
    // of 0 stands for no observer.
    if (clip_ && displayPropertiesToken_ != 0)
        clip_->removeObserver(displayPropertiesToken_);
    displayPropertiesToken_ = 0;
    clip_ = std::move(clip);
    if (clip_) {
        // Told on whichever thread read the metadata; the forms refresh on
        // the main thread, while the clip is still the one shown.
        std::weak_ptr<int> const alive = alive_;
        // Used for comparison only. Capturing the shared pointer instead would let the clip keep
        // itself alive through its own observer.
        LumoMediaObject const* const shown = clip_.get();
        displayPropertiesToken_ = clip_->addObserver(
            "displayProperties", [this, alive, shown](Foundation::Observable::Change const& change) {
                if (change.prior)
                    return;
                Foundation::performOnMain(
                    [this, alive, shown] {
                        // The first test must come first: once the controller is gone, clip_ can
                        // no longer be read. The second drops a refresh that was queued for a clip
                        // since replaced by another.
                        if (alive.expired() || clip_.get() != shown)
                            return;
                        // The notice concerns the clip's own properties, so the forms bound to the
                        // source are left alone.
                        for (Panes::FormPane const& pane : panes_->forms)
                            if (pane.contents->subject == MetadataSubject::Clip)
                                pane.form->refresh();
                        // The metadata of a clip shown before it was read
                        // brings its whole-clip entry and its marks' times;
                        // what is listed already stays selected.
                        fillListsFromClip();
                    },
                    false);
            });
    }
    // Null without a clip, and tested again below, because a clip need not have a source.
    MXFFileSource* const source = clip_ ? clip_->source() : nullptr;
    for (Panes::FormPane const& pane : panes_->forms) {
        // Stays null when the form's subject is missing, which unbinds the form from the clip
        // shown before.
        LumoDisplayMetadata* object = nullptr;
        if (pane.contents->subject == MetadataSubject::Clip && clip_)
            object = &clip_->displayMetadata();
        else if (pane.contents->subject == MetadataSubject::Source && source != nullptr)
            object = &source->displayMetadata();
        pane.form->setObject(object);
    }
    fillListsFromClip();
    updateSummaries();
    // Comes last, so that the forms, lists and summaries are filled by the time the column goes
    // into its container.
    updateMetadataView();
}

// Runs for each newly shown clip and again when that clip's metadata has been read, so it first
// drops the observer of the previous run and sets a new one at the end.
void LumoMetadataController::fillListsFromClip()
{
    // When the lists do not follow the clip, the content of both controllers is left untouched.
    if (!connections_.listsFollowTheSelectedClip)
        return;
    if (listedProperties_)
        listedProperties_->removeObserver(listedPointsToken_);
    listedProperties_.reset();
    // Only a controller without any order gets this one, so an order set elsewhere is kept.
    if (connections_.inOutController != nullptr && connections_.inOutController->sortDescriptors().empty())
        // The whole clip first, then its points in their own order.
        connections_.inOutController->setSortDescriptors(
            {{"wholeClip", false, "compare:", [](auto const& a, auto const& b) {
                  // A whole clip against a point gives 1 - 0 = 1, and the descending order puts
                  // the greater one first. Two points give 0, so neither is ranked before the
                  // other; a null row counts as a point.
                  return int(a && a->wholeClipAsBool()) - int(b && b->wholeClipAsBool());
              }}});
    std::shared_ptr<LumoClipProperties> const properties = clip_ ? clip_->properties() : nullptr;
    // The properties hold the observer: it holds them without owning them.
    auto const fillPoints = [this, held = properties.get()] {
        // Without properties the list is emptied, so that no rows of the former clip remain.
        if (connections_.inOutController != nullptr)
            connections_.inOutController->setContent(held ? held->inOutPointsForDisplay()
                                                          : std::vector<std::shared_ptr<LumoSubclip>>{});
    };
    fillPoints();
    if (connections_.essenceMarksController != nullptr)
        connections_.essenceMarksController->setContent(
            clip_ ? clip_->displayEssenceMarksWithParentClip() : std::vector<std::shared_ptr<LumoEssenceMark>>{});
    if (properties) {
        // Holding the properties keeps the plain pointer inside fillPoints valid for as long as
        // the observer is set, and lets the next run remove the token from the object that issued
        // it.
        listedProperties_ = properties;
        listedPointsToken_ = properties->addObserver("inOutPoints", [fillPoints](Foundation::Observable::Change const& change) {
            // Ahead of the change the properties still have the old points, so the list is
            // refilled only afterwards.
            if (!change.prior)
                fillPoints();
        });
    }
}

void LumoMetadataController::filesSelectionChanged()
{
    if (connections_.filesController == nullptr)
        return;
    auto const selected = connections_.filesController->selectedObjects();
    // The column describes exactly one clip: with none or with three selected, null is passed and
    // the column is taken away.
    showClip(selected.size() == 1 ? selected.front() : nullptr);
}

void LumoMetadataController::updateSummaries()
{
    for (Panes::FormPane const& pane : panes_->forms) {
        QString text = pane.form->firstRowText();
        // The summary key needs an object to be read from; without one, the form's first row
        // stands, as it does for panes that have no key.
        if (pane.contents->summaryKey != nullptr && pane.form->object() != nullptr)
            text = lumoMetadataDisplayText(pane.form->object()->valueForKeyPath(pane.contents->summaryKey), nullptr);
        pane.summary->setText(text);
    }
}

void LumoMetadataController::scrollSelectionToVisible(LumoMetadataTableContainer& table, bool listVisible)
{
    QTableView& view = table.tableView();
    // The column moves only for the list the user is working in; a selection changed from
    // elsewhere does not scroll it.
    if (!listVisible || !view.hasFocus())
        return;
    // The rectangle around all the selected rows, taken from their cells in the first column.
    QRect united;
    for (std::size_t const row : table.arrayController().selectionIndexes())
        united = united.united(view.visualRect(view.model()->index(static_cast<int>(row), 0)));
    // Nothing is selected, or the selected rows take up no space in the view.
    if (united.isEmpty())
        return;
    // The scroll area expects coordinates of the widget it scrolls. The mapping needs the table to
    // be inside the column, which the visibility test above ensures, as an expanded listed pane
    // has its content there.
    QRect const inColumn(view.viewport()->mapTo(column_, united.topLeft()), united.size());
    // The column's parent is the viewport and the scroll area comes above that. The margin reaches
    // from the centre past both edges: a selection 40 high asks for 21 above and below, so that
    // all of it shows if there is room.
    if (auto* const scroll = qobject_cast<QScrollArea*>(column_->parentWidget() ? column_->parentWidget()->parentWidget() : nullptr))
        scroll->ensureVisible(inColumn.center().x(), inColumn.center().y(), 0, inColumn.height() / 2 + 1);
}
