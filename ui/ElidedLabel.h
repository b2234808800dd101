#pragma once
// A label that wraps its text at word boundaries, centres it vertically and
// ends the last line that fits with an ellipsis when the text is too long.

#include <QWidget>

class TElidedLabel : public QWidget {
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    QString text() const { return FText; }
    void setText(const QString& text);
    // The lines as drawn in the current size.
    QStringList VisibleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
};
