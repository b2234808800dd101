/*
 * Checks the exception types at the level of a std::exception reference, covering the class name
 * and message read through ExceptionClassName and ExceptionMessage. It also checks that EOSError
 * keeps errno and encodes its message as UTF-8 in what(). Last, it checks ScriptedUserInterface:
 * answers queued with Answer are used in order, then defaults take over, and the dialog texts are
 * recorded through the process-wide UI() that SetUserInterface installs.
 */
#include "platform/Exceptions.h"
#include "common/ENError.h"
#include "common/ScriptedUserInterface.h"

#include <gtest/gtest.h>

TEST(Exceptions, ClassNamesAndMessages)
{
    // raise throws one exception type, and className is the name ExceptionClassName should report
    // for it.
    struct Case {
        std::function<void()> raise;
        const char* className;
    };
    const Case cases[] = {
        {[] { throw EConvertError(QStringLiteral("bad")); }, "EConvertError"},
        {[] { throw EOSError(QStringLiteral("bad"), 2); }, "EOSError"},
        {[] { throw EOleSysError(QStringLiteral("bad"), int32_t(0x80004005)); }, "EOleSysError"},
        {[] { throw Exception(QStringLiteral("bad")); }, "Exception"},
    };
    for (const auto& c : cases) {
        // Each case must throw. It is caught only as std::exception, so the name and message must
        // be recoverable without the concrete type.
        try {
            c.raise();
            FAIL() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(ExceptionClassName(e), QString::fromLatin1(c.className));
            EXPECT_EQ(ExceptionMessage(e), QStringLiteral("bad"));
        }
    }
    try {
        // Abort throws an exception whose ClassName is EAbort.
        Abort();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EAbort"));
    }
}

TEST(Exceptions, OSErrorKeepsCodeAndCyrillicSurvivesWhat)
{
    // errno is set first because RaiseLastOSError takes its code from errno and appends to the
    // given text after ": ".
    errno = ENOENT;
    try {
        RaiseLastOSError(QStringLiteral("Файл"));
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Файл: ")));
        // what() holds the message as UTF-8, so the Cyrillic text decodes back to exactly
        // Message().
        EXPECT_EQ(QString::fromUtf8(e.what()), e.Message());
    }
}

TEST(ScriptedUserInterface, AnswersInOrderThenQuietly)
{
    auto ui = std::make_shared<ScriptedUserInterface>();
    // The scripted interface replaces the global one that UI() returns, until it is reset to
    // nullptr at the end.
    SetUserInterface(ui);
    ui->Answer(mrYes);
    EXPECT_EQ(UI().MessageDlg(QStringLiteral("q1"), TMsgDlgType::mtConfirmation, mbYes | mbNo), mrYes);
    // The single queued answer is used up by the first dialog, so the second gets the default mrNo
    // for a Yes/No dialog.
    EXPECT_EQ(UI().MessageDlg(QStringLiteral("q2"), TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(UI().MessageBox(QStringLiteral("m"), MB_ICONERROR), IDOK);
    // An EAbort shown this way leaves no text, so Texts holds only the three dialog texts.
    UI().ShowException(EAbort());
    EXPECT_EQ(ui->Texts(), (QStringList{QStringLiteral("q1"), QStringLiteral("q2"), QStringLiteral("m")}));
    SetUserInterface(nullptr);
}

TEST(ScriptedUserInterface, RecordsAnErrorsOwnTextNeverTheServersAnswer)
{
    auto ui = std::make_shared<ScriptedUserInterface>();
    SetUserInterface(ui);
    const QString answer =
        QStringLiteral("<ERROR code=\"1234\"><MESSAGE><![CDATA[Документ не проведён]]></MESSAGE></ERROR>");
    // The recorded text is the error's own message, not the XML answer passed as its source, and
    // Info records the class name.
    UI().ShowException(ENError(answer, QStringLiteral("Документ не проведён"), QString(), 1234));
    UI().ShowException(Exception(QStringLiteral("plain")));
    ASSERT_EQ(ui->Shown().size(), 2u);
    EXPECT_EQ(ui->Texts(), (QStringList{QStringLiteral("Документ не проведён"), QStringLiteral("plain")}));
    EXPECT_EQ(ui->Shown()[0].Info, QStringLiteral("ENError"));
    SetUserInterface(nullptr);
}
