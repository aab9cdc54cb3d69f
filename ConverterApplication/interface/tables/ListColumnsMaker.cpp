// Writes the clips table's default layout resource from the column table,
// so that the two never disagree: a property list whose "Arrangement" holds
// the archived arrangement of every column in the table's order, the few a
// narrow window has room for shown and the others hidden.
//   list_columns_maker OUT.plist            the resource
//   list_columns_maker --seeds FOLDER       the layout readers' fuzz seeds
#include "ConverterApplication/interface/tables/LumoClipTableColumns.h"
#include "ConverterApplication/interface/tables/LumoColumnLayout.h"
#include "ConverterApplication/interface/tables/LumoColumnSortKeys.h"
#include "Foundation/PropertyList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::string_view listColumnsShown[] = {"name",     "title",   "clipstatus", "status",
                                                  "duration", "bitrate", "filesize"};

LumoColumnLayout listColumnsDefaultLayout()
{
    std::vector<LumoColumnLayout::Column> columns;
    for (LumoClipTableColumn const& column : lumoClipTableColumns())
        columns.push_back({column.identifier, column.width});
    LumoColumnLayout layout(std::move(columns));
    for (LumoClipTableColumn const& column : lumoClipTableColumns())
        if (std::find(std::begin(listColumnsShown), std::end(listColumnsShown), column.identifier) ==
            std::end(listColumnsShown))
            layout.disableColumn(column.identifier);
    return layout;
}

bool listColumnsWrite(std::filesystem::path const& path, Foundation::Data const& bytes, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(std::min(size, bytes.size())));
    return bool(out);
}

// Whole and cut archives of arrangements and sort orders as the table
// writes them, and the resource.
bool listColumnsSeeds(std::filesystem::path const& folder)
{
    std::filesystem::create_directories(folder);
    LumoColumnLayout shown = listColumnsDefaultLayout();
    LumoColumnLayout edited = listColumnsDefaultLayout();
    edited.disableColumn("bitrate");
    edited.moveColumn(static_cast<std::size_t>(edited.columnIndex("duration")), 0);
    edited.setWidth("title", 260);
    std::optional<Foundation::Data> const arrangements[] = {lumoArchivedArrangement(shown.arrangement()),
                                                            lumoArchivedArrangement(edited.arrangement())};
    std::optional<Foundation::Data> const orders[] = {
        lumoArchivedSortOrder(lumoDefaultSortOrder()),
        lumoArchivedSortOrder({{"displayMetadata.clipSize", false, "compare:"}}),
    };
    bool written = true;
    int n = 0;
    for (auto const* set : {&arrangements, &orders})
        for (std::optional<Foundation::Data> const& archive : *set) {
            if (!archive)
                return false;
            std::string const name = "archive-" + std::to_string(n++);
            written = listColumnsWrite(folder / (name + ".bin"), *archive, archive->size()) && written;
            written = listColumnsWrite(folder / (name + "-cut.bin"), *archive, archive->size() * 2 / 3) && written;
        }
    std::optional<Foundation::Data> const resource = Foundation::PropertyList::toData(
        Foundation::Dictionary{{"Arrangement", *arrangements[1]}}, Foundation::PropertyList::Format::XML);
    return resource && listColumnsWrite(folder / "resource.plist", *resource, resource->size()) && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--seeds")
        return listColumnsSeeds(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: list_columns_maker OUT.plist | --seeds FOLDER\n");
        return 2;
    }
    std::optional<Foundation::Data> const archive = lumoArchivedArrangement(listColumnsDefaultLayout().arrangement());
    if (!archive || !Foundation::PropertyList::toFile(Foundation::Dictionary{{"Arrangement", *archive}}, argv[1],
                                                      Foundation::PropertyList::Format::XML)) {
        std::fprintf(stderr, "list_columns_maker: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
