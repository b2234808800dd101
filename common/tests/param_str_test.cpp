/*
 * Checks the command-line parameter list that SetParamList replaces: lookups by name regardless of
 * case, values after the first colon, removal and the quoted single-line form.
 */
#include "common/ParamStr.h"
#include "common/tests/QtPrinters.h"

#include <gtest/gtest.h>

TEST(ParamStr, NamesIgnoreCaseAndOnlyTheFirstColonSeparates)
{
    // The value starts after the first colon only, so "C:\share" keeps its own colon.
    SetParamList({"/updatemode", "/ROOTPROCESS:1234", "/UPDATESHAREPATH:C:\\share", "/INI"});
    EXPECT_TRUE(HasParam("/UPDATEMODE"));
    EXPECT_TRUE(HasParam("/rootprocess"));
    EXPECT_EQ(GetParamValue("/RootProcess", "0"), "1234");
    EXPECT_EQ(GetParamValue("/UPDATESHAREPATH"), "C:\\share");
    EXPECT_TRUE(HasParam("/INI"));
    EXPECT_EQ(GetParamValue("/INI", "default"), ""); // bare switch: present, empty value
    EXPECT_EQ(GetParamValue("/PREFIX", "none"), "none");
    // Names must match whole, so "/UPDATE" does not match "/UPDATEMODE".
    EXPECT_FALSE(HasParam("/UPDATE"));
}

TEST(ParamStr, DeleteParamAndParamsLine)
{
    SetParamList({"/ROOTPROCESS:77", "/UPDATEMODE", "/PREFIX:x", "/UPDATEMODE"});
    // Only the first matching "/UPDATEMODE" is removed, and the later duplicate stays.
    DeleteParam("/updatemode");
    EXPECT_EQ(ParamList(), (QStringList{"/ROOTPROCESS:77", "/PREFIX:x", "/UPDATEMODE"}));
    DeleteParam("/ROOTPROCESS"); // only whole parameters are removed
    EXPECT_EQ(ParamList().size(), 3);
    SetParamList({"/ROOTPROCESS:77", "/PREFIX:x", "/INI:/a b/Tav2Clnt.ini", "say \"hi\"", "tab\there"});
    // Parameters with a space or tab are wrapped in quotes, and quotes inside them are doubled.
    // The others are joined as they are.
    EXPECT_EQ(GetParamsLine(), "/ROOTPROCESS:77 /PREFIX:x \"/INI:/a b/Tav2Clnt.ini\" \"say \"\"hi\"\"\" \"tab\there\"");
    SetParamList({});
    EXPECT_EQ(GetParamsLine(), "");
}
