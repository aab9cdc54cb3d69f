/*
 * Reads and writes the desktop clipboard through Qt, converting between QString and UTF-8 strings;
 * held text that is empty still differs from none.
 */
#include "Platform/AppKit/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace AppKit::Clipboard {

void setString(std::string const& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::optional<std::string> string()
{
    QMimeData const* const data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text().toStdString();
}

} // namespace AppKit::Clipboard
