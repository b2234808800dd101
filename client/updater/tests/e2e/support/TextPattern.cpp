/*
 * Turns expected text into a regular expression: the text is escaped as literal, each escaped
 * "{ms}" becomes "\d+", and WholeText anchors it.
 */
#include "client/updater/tests/e2e/support/TextPattern.h"

QString TextPattern(const QString& AText)
{
    return QRegularExpression::escape(AText).replace(QRegularExpression::escape(QStringLiteral("{ms}")),
                                                     QStringLiteral("\\d+"));
}

QRegularExpression WholeText(const QString& AText)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(TextPattern(AText)));
}
