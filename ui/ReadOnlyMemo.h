#pragma once
// A read-only text box for messages and details: no caret, Enter left to
// the dialog (so the default button answers), Ctrl+A selects everything.

#include <QTextEdit>

class TReadOnlyMemo : public QTextEdit {
public:
    explicit TReadOnlyMemo(QWidget* parent = nullptr);
    // Room between the box's edge and its text.
    void SetMargins(int left, int top, int right, int bottom) { setViewportMargins(left, top, right, bottom); }
    QMargins Margins() const { return viewportMargins(); }
    // Plain text with CR LF and lone CR shown as line breaks.
    void SetText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
