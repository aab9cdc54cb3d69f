// The box that hosts the preview and metadata views of the browser: it
// fills itself with its background colour and, while it has no content
// view, shows a placeholder text centred across it, a sixth of its height
// above the middle, and, when asked, a line border.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>

#include <optional>
#include <string>

// The placeholder text's look.
struct LumoPlaceholderTextAttributes {
    QFont font;
    QColor colour = Qt::black;
};

class LumoContainerView : public QFrame {
public:
    explicit LumoContainerView(QWidget* parent = nullptr);

    QWidget* contentView() const { return content_; }
    // Shows the view filling the box (null for none), then the border only
    // when there is no content and the border is asked for.
    void setContentView(QWidget* view);

    // White, stored, when none was set.
    QColor backgroundColour();
    void setBackgroundColour(QColor const& colour) { background_ = colour; }

    std::string const& placeholderText() const { return placeholder_; }
    void setPlaceholderText(std::string const& text);
    LumoPlaceholderTextAttributes const& placeholderTextAttributes() const { return attributes_; }
    void setPlaceholderTextAttributes(LumoPlaceholderTextAttributes const& attributes) { attributes_ = attributes; }
    // Takes effect at the next setContentView.
    void setDrawsBorderWhenNoContent(bool draws) { drawsBorderWhenNoContent_ = draws; }
    bool drawsBorderWhenNoContent() const { return drawsBorderWhenNoContent_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QColor> background_;
    std::string placeholder_;
    LumoPlaceholderTextAttributes attributes_;
    bool drawsBorderWhenNoContent_ = false;
    QWidget* content_ = nullptr;
};

// Sets the box's content view only when it is another one.
void setContentViewIfNeeded(LumoContainerView& box, QWidget* view);
