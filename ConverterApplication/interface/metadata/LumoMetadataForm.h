// A pane's content: rows of a label and a field bound to one key of a clip's
// or a source's display metadata, the value shown through a transformer
// named in the row (or as plain text). An editable row's text goes back
// through the metadata's validation when editing ends; a rejected value
// leaves the metadata as it was and the error goes to `validationFailed`.
// The fields follow the metadata's change notices; a value of several lines
// shows them all and the form takes the height its rows need. Main thread
// only.
#pragma once

#include "Foundation/Exception.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class LumoDisplayMetadata;
class LumoMetadataTextField;
class QLabel;

struct LumoMetadataFieldRow {
    char const* label;
    char const* keyPath;
    // Registered name, or null for the value's own text.
    char const* transformer;
    bool editable;
    // A row that says nothing when it has no value (the files a source
    // could not read) is left out until it has one.
    bool hiddenWhenEmpty = false;
};

class LumoMetadataForm : public QWidget {
public:
    explicit LumoMetadataForm(std::span<LumoMetadataFieldRow const> rows, QWidget* parent = nullptr);
    ~LumoMetadataForm() override;

    // Not owned; null shows empty fields. The object must outlive the form
    // or be replaced first.
    void setObject(LumoDisplayMetadata* object);
    LumoDisplayMetadata* object() const { return object_; }
    void refresh();

    std::size_t rowCount() const { return rows_.size(); }
    QString textOfRow(std::size_t row) const;
    // Null for a row that is not editable.
    LumoMetadataTextField* fieldOfRow(std::size_t row) const;
    // The text of the first row: what a collapsed pane without a summary of
    // its own shows.
    QString firstRowText() const { return rows_.empty() ? QString() : textOfRow(0); }

    std::function<void(Foundation::Error const&)> validationFailed;
    // Whether an editable row may be edited now, beyond the metadata's own
    // editable state; every such row when unset.
    std::function<bool(std::size_t row)> rowEditable;
    // After the fields show new values.
    std::function<void()> refreshed;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        LumoMetadataFieldRow spec;
        QLabel* shown = nullptr;
        LumoMetadataTextField* field = nullptr;
    };
    void commit(std::size_t row);
    void fitHeight();
    void observe();
    void unobserve();

    std::vector<Row> rows_;
    LumoDisplayMetadata* object_ = nullptr;
    std::vector<std::uint64_t> tokens_;
    bool committing_ = false;
    bool fitQueued_ = false;
};

// The text a bound field shows of a value: through the named transformer
// when there is one, else strings as they are, numbers in their shortest
// form, booleans as Yes/No; nothing for no value.
QString lumoMetadataDisplayText(std::optional<Foundation::Value> const& value, char const* transformer);
