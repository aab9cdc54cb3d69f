#include "ConverterApplication/interface/metadata/LumoMetadataForm.h"

#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"
#include "ConverterApplication/interface/metadata/LumoMetadataTextField.h"
#include "ConverterApplication/interface/transformers/LumoValueTransformer.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <functional>

QString lumoMetadataDisplayText(std::optional<Foundation::Value> const& value, char const* transformer)
{
    if (transformer != nullptr) {
        std::shared_ptr<LumoValueTransformer> const named = LumoValueTransformers::transformerNamed(transformer);
        if (named) {
            QVariant const shown = named->transformedValue(value);
            if (shown.canConvert<LumoAttributedText>() && shown.userType() == qMetaTypeId<LumoAttributedText>())
                return shown.value<LumoAttributedText>().string();
            return shown.toString();
        }
    }
    if (!value || value->isNull() || LumoBindings::isMultipleValues(value))
        return {};
    if (value->is<std::string>())
        return QString::fromStdString(value->as<std::string>());
    if (value->is<bool>())
        return value->boolValue() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (value->is<std::int64_t>())
        return QString::number(value->integerValue());
    if (value->is<double>())
        return QString::number(value->realValue());
    if (value->is<Foundation::Date>()) {
        // The locale's short date and its time with seconds, without a zone:
        // the long date with its weekday does not fit the pane beside the
        // preview at the window's smaller sizes.
        auto const since = value->as<Foundation::Date>().time_since_epoch();
        QDateTime const when = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        QLocale const locale;
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(QLatin1Char('t'));
        return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
               locale.toString(when.time(), timeFormat.trimmed());
    }
    return {};
}

namespace {

// The line broken at spaces into lines no wider than `width`; a word wider
// than that is broken where it must be.
QStringList wrappedLine(QString const& line, QFontMetrics const& metrics, int width)
{
    QStringList lines;
    QString current;
    auto const fits = [&](QString const& text) { return metrics.horizontalAdvance(text) <= width; };
    for (QString word : line.split(QLatin1Char(' '))) {
        QString const joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (fits(joined)) {
            current = joined;
            continue;
        }
        if (!current.isEmpty())
            lines.push_back(current);
        current.clear();
        while (!word.isEmpty() && !fits(word)) {
            qsizetype cut = 1;
            while (cut < word.size() && fits(word.left(cut + 1)))
                ++cut;
            lines.push_back(word.left(cut));
            word.remove(0, cut);
        }
        current = word;
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines.push_back(current);
    return lines;
}

} // namespace

// A row's value. A value of one line keeps its row's height: wider than the
// row (a disk's size and the space left on it), it shows its start and an
// ellipsis, the whole on hover. A value of several lines (the files not
// read, each with its reason) shows every line, each broken to the row's
// width, and the form grows to hold them.
class LumoMetadataValueLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setValue(QString const& whole)
    {
        whole_ = whole;
        fit();
    }
    QString const& value() const { return whole_; }
    // After the text shown changed (a new value, or lines broken anew at a
    // new width).
    std::function<void()> shownChanged;
    bool severalLines() const { return whole_.contains(QLatin1Char('\n')); }

    // The lines are broken to the width given: they ask for no more.
    QSize minimumSizeHint() const override
    {
        QSize const own = QLabel::minimumSizeHint();
        return severalLines() ? QSize(0, own.height()) : own;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        int const width = std::max(0, contentsRect().width());
        QString shown;
        if (severalLines()) {
            QStringList lines;
            for (QString const& line : whole_.split(QLatin1Char('\n')))
                lines += width > 0 ? wrappedLine(line, fontMetrics(), width) : QStringList{line};
            shown = lines.join(QLatin1Char('\n'));
        } else {
            shown = fontMetrics().elidedText(whole_, Qt::ElideRight, width);
        }
        if (text() != shown) {
            setText(shown);
            if (shownChanged)
                shownChanged();
        }
        QString const hover = !severalLines() && shown != whole_ ? whole_ : QString();
        if (toolTip() != hover)
            setToolTip(hover);
    }

    QString whole_;
};

LumoMetadataForm::LumoMetadataForm(std::span<LumoMetadataFieldRow const> rows, QWidget* parent) : QWidget(parent)
{
    auto* const layout = new QFormLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setVerticalSpacing(2);
    layout->setLabelAlignment(Qt::AlignRight);
    for (LumoMetadataFieldRow const& spec : rows) {
        Row row{spec};
        if (spec.editable) {
            row.field = new LumoMetadataTextField(this);
            std::size_t const index = rows_.size();
            connect(row.field, &QLineEdit::editingFinished, this, [this, index] { commit(index); });
            layout->addRow(QString::fromUtf8(spec.label), row.field);
        } else {
            auto* const value = new LumoMetadataValueLabel(this);
            // Lines broken anew while the form is laid out: the form's
            // height follows once that is done.
            value->shownChanged = [this] {
                if (fitQueued_)
                    return;
                fitQueued_ = true;
                QMetaObject::invokeMethod(this, [this] {
                    fitQueued_ = false;
                    fitHeight();
                }, Qt::QueuedConnection);
            };
            row.shown = value;
            // A file's name is shown as it is, never read as markup.
            row.shown->setTextFormat(Qt::PlainText);
            row.shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addRow(QString::fromUtf8(spec.label), row.shown);
        }
        // Named by what it shows, for whoever inspects the panes.
        (row.field ? static_cast<QWidget*>(row.field) : row.shown)->setObjectName(QString::fromUtf8(spec.keyPath));
        rows_.push_back(row);
    }
    adjustSize();
}

LumoMetadataForm::~LumoMetadataForm()
{
    unobserve();
}

void LumoMetadataForm::fitHeight()
{
    // A value that takes more or fewer lines: the form takes the height its
    // rows need, and the column lays its panes out again.
    int const wanted = sizeHint().height();
    if (wanted > 0 && wanted != height())
        resize(width(), wanted);
}

void LumoMetadataForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitHeight();
}

void LumoMetadataForm::setObject(LumoDisplayMetadata* object)
{
    if (object == object_)
        return;
    unobserve();
    object_ = object;
    observe();
    refresh();
}

void LumoMetadataForm::observe()
{
    if (object_ == nullptr)
        return;
    for (Row const& row : rows_)
        tokens_.push_back(object_->addObserver(object_->bindingKeyFromStorageKey(row.spec.keyPath),
                                               [this](Foundation::Observable::Change const& change) {
                                                   if (!change.prior && !committing_)
                                                       refresh();
                                               }));
}

void LumoMetadataForm::unobserve()
{
    if (object_ != nullptr)
        for (std::uint64_t const token : tokens_)
            object_->removeObserver(token);
    tokens_.clear();
}

void LumoMetadataForm::refresh()
{
    for (Row const& row : rows_) {
        std::optional<Foundation::Value> const value =
            object_ != nullptr ? object_->valueForKeyPath(row.spec.keyPath) : std::nullopt;
        QString const text = lumoMetadataDisplayText(value, row.spec.transformer);
        if (row.field != nullptr) {
            if (!row.field->hasFocus() || row.field->text() != text)
                row.field->setText(text);
            std::size_t const index = static_cast<std::size_t>(&row - rows_.data());
            row.field->setEnabled(object_ != nullptr && object_->editable() && (!rowEditable || rowEditable(index)));
        } else {
            static_cast<LumoMetadataValueLabel*>(row.shown)->setValue(text);
        }
        if (row.spec.hiddenWhenEmpty)
            if (auto* const form = qobject_cast<QFormLayout*>(layout()))
                form->setRowVisible(static_cast<int>(&row - rows_.data()), !text.isEmpty());
    }
    fitHeight();
    if (refreshed)
        refreshed();
}

QString LumoMetadataForm::textOfRow(std::size_t row) const
{
    if (row >= rows_.size())
        return {};
    return rows_[row].field != nullptr ? rows_[row].field->text()
                                       : static_cast<LumoMetadataValueLabel*>(rows_[row].shown)->value();
}

LumoMetadataTextField* LumoMetadataForm::fieldOfRow(std::size_t row) const
{
    return row < rows_.size() ? rows_[row].field : nullptr;
}

void LumoMetadataForm::commit(std::size_t row)
{
    if (object_ == nullptr || row >= rows_.size() || committing_)
        return;
    Row const& edited = rows_[row];
    std::string const key = edited.spec.keyPath;
    std::optional<Foundation::Value> value = Foundation::Value(edited.field->text().toStdString());
    if (value == object_->valueForKeyPath(key))
        return;
    Foundation::Error error;
    committing_ = true;
    bool const valid = object_->validateValue(&value, key, &error);
    if (valid) {
        try {
            object_->setValue(value, key);
            // Other views bound to the key follow; this form refreshes below.
            object_->bindingChangedForKey(object_->bindingKeyFromStorageKey(key));
        } catch (Foundation::Exception const& exception) {
            committing_ = false;
            refresh();
            if (validationFailed)
                validationFailed(Foundation::Error{kLumoMetadataValidationErrorDomain, 0,
                                                   {{kLumoLocalizedDescriptionKey, Foundation::Value(exception.reason())}}});
            return;
        }
    }
    committing_ = false;
    refresh();
    if (!valid && validationFailed)
        validationFailed(error);
}
