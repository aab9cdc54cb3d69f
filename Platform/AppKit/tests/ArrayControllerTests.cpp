/*
 * Checks that the array controller arranges, selects and notifies as expected, and that a table
 * view stays in step with it. Each test loads the same five clips, changes filter, sort, content
 * or selection, and compares the names that result, in order. The clips are shared pointers, so
 * selection can be followed by object while positions change. The last test puts a table model
 * between controller and view and drives the selection from both ends.
 */
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace AppKit;

namespace {

struct Clip {
    std::string name;
    int size;
    std::string kind;
};
using ClipPtr = std::shared_ptr<Clip>;

// Each call makes new objects, so a test may rename its clips without touching another's. Sizes
// repeat (three of 2, two of 1) and "Alpha" and "alpha" differ in case alone, so both sort keys
// produce ties and show whether content order is kept.
std::vector<ClipPtr> clips()
{
    // Names chosen so that a case-insensitive order differs from a plain one.
    return {std::make_shared<Clip>(Clip{"beta", 2, "disc"}), std::make_shared<Clip>(Clip{"Alpha", 2, "card"}),
            std::make_shared<Clip>(Clip{"gamma", 1, "disc"}), std::make_shared<Clip>(Clip{"Delta", 2, "disc"}),
            std::make_shared<Clip>(Clip{"alpha", 1, "folder"})};
}

// Names in the order given, so that a comparison checks the arrangement as well as the membership.
std::vector<std::string> names(std::vector<ClipPtr> const& objects)
{
    std::vector<std::string> out;
    for (auto const& object : objects)
        out.push_back(object->name);
    return out;
}

// The comparison answers a negative, zero or positive number; subtracting is enough because the
// sizes here are small and cannot overflow. "beta" against "gamma" gives 2 - 1 = 1, so "gamma"
// comes first when ascending.
SortDescriptor<ClipPtr> bySize(bool ascending)
{
    return {"size", ascending, "compare:", [](ClipPtr const& a, ClipPtr const& b) { return a->size - b->size; }};
}

SortDescriptor<ClipPtr> byNameIgnoringCase(bool ascending)
{
    return {"name", ascending, "caseInsensitiveCompare:", [](ClipPtr const& a, ClipPtr const& b) {
                auto lower = [](std::string text) {
                    // The cast to unsigned char is needed because std::tolower is undefined for
                    // negative values other than EOF, which a plain char may hold.
                    for (char& c : text)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    return text;
                };
                return lower(a->name).compare(lower(b->name));
            }};
}

// By size, with the sizes read once for each clip (counted in `reads`); the
// plain comparison is left out, so that only the keyed one can order.
SortDescriptor<ClipPtr> bySizeKeyed(bool ascending, int* reads = nullptr)
{
    // `reads` is captured as a pointer, so the counter must outlive every sort made with this
    // descriptor; null turns counting off.
    SortDescriptor<ClipPtr> descriptor{"size", ascending, "compare:", {}};
    descriptor.keyed = keyedSortComparison<ClipPtr>(
        [reads](ClipPtr const& clip) {
            if (reads != nullptr)
                ++*reads;
            return clip->size;
        },
        [](int a, int b) { return a - b; });
    return descriptor;
}

// Counts what observers of the two keys were told.
struct Told {
    explicit Told(Foundation::Observable& observed) : observed(observed)
    {
        tokens[0] = observed.addObserver(ArrangedObjectsKey, [this](auto const&) { ++arranged; });
        tokens[1] = observed.addObserver(SelectionKey, [this](auto const&) { ++selection; });
    }
    ~Told()
    {
        for (std::uint64_t const token : tokens)
            observed.removeObserver(token);
    }
    Foundation::Observable& observed;
    std::uint64_t tokens[2] = {};
    int arranged = 0;
    int selection = 0;
};

} // namespace

TEST(ArrayController, FiltersThenSortsByEachKeyInTurnWithTiesInContentOrder)
{
    struct Case {
        char const* what;
        std::function<bool(ClipPtr const&)> filter;
        std::vector<SortDescriptor<ClipPtr>> sort;
        std::vector<std::string> arranged;
    };
    auto const discs = [](ClipPtr const& clip) { return clip->kind == "disc"; };
    // Taking "two keys" as the example: size descending puts beta, Alpha and Delta (2) before
    // gamma and alpha (1); the name then orders each group, giving Alpha, beta, Delta and alpha,
    // gamma. Descending does not reverse ties: by size alone beta, Alpha, Delta stay as they are
    // in the content.
    Case const cases[] = {
        {"content order", {}, {}, {"beta", "Alpha", "gamma", "Delta", "alpha"}},
        {"one key, ties in content order", {}, {bySize(true)}, {"gamma", "alpha", "beta", "Alpha", "Delta"}},
        {"descending", {}, {bySize(false)}, {"beta", "Alpha", "Delta", "gamma", "alpha"}},
        // "Alpha" and "alpha" tie on the custom comparison too: content order.
        {"two keys, a custom comparison", {}, {bySize(false), byNameIgnoringCase(true)},
         {"Alpha", "beta", "Delta", "alpha", "gamma"}},
        {"custom comparison alone", {}, {byNameIgnoringCase(true)}, {"Alpha", "alpha", "beta", "Delta", "gamma"}},
        {"filtered, then sorted", discs, {byNameIgnoringCase(false)}, {"gamma", "Delta", "beta"}},
        {"a descriptor without a comparison is passed over", {}, {SortDescriptor<ClipPtr>{"x", true, "", {}}, bySize(true)},
         {"gamma", "alpha", "beta", "Alpha", "Delta"}},
        {"keyed, ties in content order", {}, {bySizeKeyed(true)}, {"gamma", "alpha", "beta", "Alpha", "Delta"}},
        {"keyed descending, then a plain comparison", {}, {bySizeKeyed(false), byNameIgnoringCase(true)},
         {"Alpha", "beta", "Delta", "alpha", "gamma"}},
        {"keyed after filtering", discs, {byNameIgnoringCase(false), bySizeKeyed(true)}, {"gamma", "Delta", "beta"}},
    };
    for (Case const& c : cases) {
        ArrayController<ClipPtr> controller;
        controller.setContent(clips());
        controller.setFilterPredicate(c.filter);
        controller.setSortDescriptors(c.sort);
        EXPECT_EQ(names(controller.arrangedObjects()), c.arranged) << c.what;
        // Filtering and sorting shape the arranged objects alone; the content keeps all five clips
        // even when three are shown.
        EXPECT_EQ(controller.content().size(), 5u) << c.what;
    }
    int reads = 0;
    ArrayController<ClipPtr> controller;
    // The content is set before the counted descriptor, so the five reads come from the one sort
    // that setting the descriptor causes. Reading the key inside each comparison would count more
    // than five.
    controller.setContent(clips());
    controller.setSortDescriptors({bySizeKeyed(true, &reads)});
    EXPECT_EQ(reads, 5) << "each key is read once a sort";
}

TEST(ArrayController, SelectionIsKeptAsObjectsAcrossRearrangement)
{
    ArrayController<ClipPtr> controller;
    controller.setContent(clips());
    controller.setSelectionIndexes({1, 3}); // Alpha, Delta
    // Descending by name gives gamma, Delta, beta, Alpha, alpha. The selected indexes are 1 and 3
    // again, but Delta now stands first, so the names are what prove that the objects were
    // followed.
    controller.setSortDescriptors({byNameIgnoringCase(false)});
    EXPECT_EQ(names(controller.selectedObjects()), (std::vector<std::string>{"Delta", "Alpha"}));
    EXPECT_EQ(controller.selectionIndexes(), (std::vector<std::size_t>{1, 3}));

    // A key changed in place, then rearranged: the same objects stay selected.
    controller.content()[1]->name = "zeta";
    // Changing a clip directly tells the controller nothing, so the new order has to be asked for:
    // zeta, gamma, Delta, beta, alpha, with the selected two at 0 and 2.
    controller.rearrangeObjects();
    EXPECT_EQ(controller.selectionIndexes(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(names(controller.selectedObjects()), (std::vector<std::string>{"zeta", "Delta"}));

    // Filtered out objects leave the selection; indexes past the end are dropped.
    controller.setAvoidsEmptySelection(false);
    controller.setFilterPredicate([](ClipPtr const& clip) { return clip->name != "zeta"; });
    EXPECT_EQ(names(controller.selectedObjects()), (std::vector<std::string>{"Delta"}));
    // Four clips pass the filter, so 99 is past the end and is dropped while 0 is still honoured.
    controller.setSelectionIndexes({0, 99});
    EXPECT_EQ(controller.selectionIndexes(), (std::vector<std::size_t>{0}));
}

TEST(ArrayController, InsertionSelectsOnlyWhenAskedAndRemovalSelectsANeighbourOnlyWhenAvoidingEmptySelection)
{
    struct Case {
        bool selectsInserted;
        bool avoidsEmpty;
        std::vector<std::string> afterInsert;
        std::vector<std::string> afterRemovingSelected;
        std::vector<std::string> afterRemovingLast;
    };
    // The second row expects beta although nothing selected it here: avoiding an empty selection
    // falls on the first object, and an insertion that does not select leaves it there. The last
    // two rows end empty because no neighbour steps in.
    Case const cases[] = {
        {true, true, {"new"}, {"Alpha"}, {"Alpha"}},
        {false, true, {"beta"}, {"Alpha"}, {"Alpha"}},
        {true, false, {"new"}, {}, {}},
        {false, false, {}, {}, {}},
    };
    for (Case const& c : cases) {
        std::string const what = std::string("selects inserted ") + (c.selectsInserted ? "on" : "off") +
                                 ", avoids empty " + (c.avoidsEmpty ? "on" : "off");
        ArrayController<ClipPtr> controller;
        // Both switches are set before the content, so they already apply when the first objects
        // arrive.
        controller.setAvoidsEmptySelection(c.avoidsEmpty);
        controller.setSelectsInsertedObjects(c.selectsInserted);
        auto content = clips();
        content.resize(3); // beta, Alpha, gamma
        controller.setContent(content);
        auto const inserted = std::make_shared<Clip>(Clip{"new", 9, "disc"});
        controller.insertObject(inserted, 1);
        EXPECT_EQ(names(controller.arrangedObjects()), (std::vector<std::string>{"beta", "new", "Alpha", "gamma"}))
            << what;
        EXPECT_EQ(names(controller.selectedObjects()), c.afterInsert) << what;

        // Selected explicitly, so that each row starts the removal from the same state whatever
        // the insertion did. "new" sits at index 1, and once it is gone Alpha holds that index and
        // takes the selection.
        controller.setSelectedObjects({inserted});
        controller.removeObject(inserted);
        EXPECT_EQ(names(controller.selectedObjects()), c.afterRemovingSelected) << what;

        // The last arranged object selected and removed: the one before it.
        controller.setSelectedObjects({content[2]});
        controller.removeObject(content[2]);
        EXPECT_EQ(names(controller.selectedObjects()), c.afterRemovingLast) << what;
    }
}

TEST(ArrayController, ObserversAreToldOncePerChangeOfWhatTheyObserve)
{
    ArrayController<ClipPtr> controller;
    controller.setAvoidsEmptySelection(false);
    auto const content = clips();
    struct Step {
        char const* what;
        std::function<void()> change;
        int arranged;
        int selection;
    };
    // The steps run on one controller and build on each other, so their order matters. The sort
    // moves beta from index 0 to 2, which counts as a change of arrangement but not of selection,
    // since the same object is selected. The added clip has size 0 and is selected; the filter
    // then drops it, which changes both.
    Step const steps[] = {
        {"content", [&] { controller.setContent(content); }, 1, 0},
        {"selection", [&] { controller.setSelectionIndexes({0}); }, 0, 1},
        {"the same selection again", [&] { controller.setSelectionIndexes({0}); }, 0, 0},
        {"a sort that moves the selected object", [&] { controller.setSortDescriptors({bySize(true)}); }, 1, 0},
        {"rearranged, nothing moved", [&] { controller.rearrangeObjects(); }, 0, 0},
        {"an added object, selected", [&] { controller.addObject(std::make_shared<Clip>(Clip{"z", 0, "disc"})); }, 1, 1},
        {"a filter that drops the selected object",
         [&] { controller.setFilterPredicate([](ClipPtr const& clip) { return clip->name != "z"; }); }, 1, 1},
        {"an unselected object removed", [&] { controller.removeObject(content[4]); }, 1, 0},
    };
    for (Step const& step : steps) {
        // Made anew for each step, so the counts start at zero and the observers are gone before
        // the next step.
        Told counted(controller);
        step.change();
        EXPECT_EQ(counted.arranged, step.arranged) << step.what;
        EXPECT_EQ(counted.selection, step.selection) << step.what;
    }
}

TEST(ArrayControllerTableModel, TheTableAndTheControllerSelectEachOther)
{
    ArrayController<ClipPtr> controller;
    controller.setAvoidsEmptySelection(false);
    controller.setContent(clips());
    controller.setSortDescriptors({byNameIgnoringCase(true)});
    ArrayControllerTableModel model(
        controller, {tableColumn<ClipPtr>(controller, "name", "Name", [](ClipPtr const& clip) { return clip->name; }),
                     tableColumn<ClipPtr>(controller, "size", "Size",
                                          [](ClipPtr const& clip) { return std::to_string(clip->size); })});
    // Declared after the model and the controller, so it is destroyed before them.
    QTableView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    model.attach(&view);

    // Ascending by name without case, the rows are Alpha, alpha, beta, Delta, gamma; the row
    // numbers used below follow from this.
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "Alpha");
    EXPECT_EQ(model.data(model.index(4, 1), Qt::DisplayRole).toString(), "1"); // gamma

    // The view picks rows: the controller selects their objects.
    view.selectionModel()->select(model.index(2, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Select without Clear adds to the row already picked, so the controller has to gather both
    // rows, 2 and 4.
    view.selectionModel()->select(model.index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(names(controller.selectedObjects()), (std::vector<std::string>{"beta", "gamma"}));

    // The controller selects, and rearranges: the view follows.
    controller.setSelectedObjects({controller.content()[3]}); // Delta
    // Sorted because selectedRows promises no order.
    auto rows = [&] {
        std::vector<int> out;
        for (QModelIndex const& index : view.selectionModel()->selectedRows())
            out.push_back(index.row());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<int>{3}));
    // Reversed, the rows are gamma, Delta, beta, Alpha, alpha: Delta goes from row 3 to row 1, and
    // to row 0 once gamma is removed.
    controller.setSortDescriptors({byNameIgnoringCase(false)});
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "gamma");
    EXPECT_EQ(rows(), (std::vector<int>{1}));
    controller.removeObject(controller.content()[2]); // gamma
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(rows(), (std::vector<int>{0}));

    // A controller that avoids an empty selection keeps one when the view clears its own.
    controller.setAvoidsEmptySelection(true);
    // The clearing starts in the view, the controller puts a selection back, and the view has to
    // show it again; both ends are checked for one row.
    view.clearSelection();
    EXPECT_EQ(controller.selectionIndexes().size(), 1u);
    EXPECT_EQ(rows().size(), 1u);
}
