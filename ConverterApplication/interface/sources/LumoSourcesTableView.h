// The list of sources at the left of the browser: one row per arranged
// source of the sources controller, drawn by LumoSourceCell (icon, name with
// " *" for unsaved edits, description, a badge counting its queued and
// running work), a light line between the online and the offline sources,
// type-to-select by name, the source's contextual menu on a right click,
// and the selection saved in the user defaults when the program quits.
//
// Only Tab and the Up and Down arrows reach the table's own key handling:
// letters select by name, Left and Right do nothing. The selection it makes
// while handling a key or a click is the user's (`handlingUIEvent`).
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LumoMediaObject;
class MXFSource;
namespace AppKit {
class ArrayControllerTableModel;
class Menu;
template <class T>
class ArrayController;
} // namespace AppKit
namespace Foundation {
class UserDefaults;
}

// Selects the first arranged source whose name begins with what was typed
// (else the first that contains it), a quarter of a second after the last
// key; a longer pause starts a new text. Timed on the main run loop's clock.
// The choice is made through `choose` when given (the table makes it count
// as the user's key press), else set on the controller.
class LumoSourcesTypeSelect {
public:
    using Controller = AppKit::ArrayController<std::shared_ptr<MXFSource>>;
    using Chooser = std::function<void(std::shared_ptr<MXFSource> const&)>;
    explicit LumoSourcesTypeSelect(Controller& controller, Chooser choose = {})
        : controller_(controller), choose_(std::move(choose))
    {
    }
    ~LumoSourcesTypeSelect();
    void keyDown(std::string const& characters);
    void selectionTimerFired();

private:
    Controller& controller_;
    Chooser choose_;
    std::string typed_;
    std::optional<Foundation::RunLoop::TimePoint> lastKey_;
    std::optional<Foundation::RunLoop::TimerId> timer_;
};

class LumoSourcesTableView : public QTableView, public SourcesTableOutlet, public LumoSplitViewChildConstraints {
public:
    using SourcesController = AppKit::ArrayController<std::shared_ptr<MXFSource>>;
    using FilesController = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;
    using MenuProvider = std::function<std::shared_ptr<AppKit::Menu>(std::shared_ptr<MXFSource> const&)>;

    // The controller outlives the table.
    explicit LumoSourcesTableView(SourcesController& sources, QWidget* parent = nullptr);
    ~LumoSourcesTableView() override;

    SourcesController& sourcesController() const { return sources_; }
    // The clips of the selected sources; null for none.
    void setFilesController(FilesController* files) { files_ = files; }
    // What gives the contextual menu of a source; none gives no menu.
    void setContextualMenuProvider(MenuProvider provider) { menuProvider_ = std::move(provider); }
    // The count of a source's queued and running work its badge shows (the
    // source's own unless replaced: tests give counts without workers).
    using WorkItemCounter = std::function<int(MXFSource const&)>;
    void setWorkItemCounter(WorkItemCounter counter);
    int workItemCount(MXFSource const& source) const;
    // The defaults the selection is saved in (the standard ones unless set).
    void setUserDefaults(Foundation::UserDefaults* defaults) { defaults_ = defaults; }

    // --- SourcesTableOutlet ---
    void reloadData() override;
    void setRowSeparator(int row) override;
    int rowSeparator() const { return separator_; }
    double heightOfRow(int row) const;

    // Redraws a row (none for a negative one), a source's row (the whole
    // table for null).
    void invalidateCellForRow(int row);
    void invalidateCellForSource(MXFSource const* source);
    bool handlingUIEvent() const { return handlingUIEvent_; }
    // Whether that event is a key press.
    bool handlingKeyEvent() const { return handlingUIEvent_ && handlingKeyEvent_; }
    // The key presses the preview's keyboard handler sees first: Tab only.
    static bool sendEventKeyDownFilter(QKeyEvent const& event);
    // The menu a right click on the row opens, after the selection rules;
    // null for none.
    std::shared_ptr<AppKit::Menu> menuForRow(int row);

    void saveSelectedSources();
    void restoreSavedSelectedSources();

    bool splitViewChildCanCollapse() const override { return true; }
    LumoSplitViewChildSize splitViewChildMinimumSize() const override { return {180, 0}; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    template <class Work>
    void handlingEvent(Work const& work);
    void updateRowHeights();
    void workItemsAdded(Foundation::Notification const& note);
    void workItemsFinished(Foundation::Notification const& note);

    SourcesController& sources_;
    FilesController* files_ = nullptr;
    Foundation::UserDefaults* defaults_ = nullptr;
    std::unique_ptr<AppKit::ArrayControllerTableModel> model_;
    std::unique_ptr<LumoSourcesTypeSelect> typeSelect_;
    MenuProvider menuProvider_;
    WorkItemCounter workItemCounter_;
    int separator_ = -1;
    bool separatorSet_ = false;
    bool handlingUIEvent_ = false;
    bool handlingKeyEvent_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Foundation::NotificationCenter::Observation> observations_;
};

// Draws one source row; its size hint is the row's height.
class LumoSourceCell : public QStyledItemDelegate {
public:
    explicit LumoSourceCell(LumoSourcesTableView& table);
    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    QSize sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    QWidget* createEditor(QWidget*, QStyleOptionViewItem const&, QModelIndex const&) const override { return nullptr; }

    // The name as drawn: " *" after it while the source or one of its clips
    // has unsaved edits.
    static std::string nameTextOf(MXFSource& source);
    static QFont nameFont(QFont const& base);
    static QFont descriptionFont(QFont const& base);
    static QFont badgeFont(QFont const& base);

private:
    void drawSource(QPainter& painter, QStyleOptionViewItem const& option, MXFSource& source) const;
    LumoSourcesTableView& table_;
};
