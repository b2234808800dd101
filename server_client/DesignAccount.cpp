/*
 * Reads the form designer's account from the parameter store, using two stored settings. An empty
 * user name and an empty password digest are the defaults.
 */
#include "server_client/DesignAccount.h"

#include "common/Params.h"

namespace {
class TDesignParams : public TParams {
public:
    TDesignParams() : TParams(QStringLiteral("\\Software\\Ostrel\\"), QStringLiteral("Design")) {}
    void SetDefaults() override
    {
        SetValue(QStringLiteral("DesignUserName"), QString());
        SetValue(QStringLiteral("DesignPassword"), QString());
    }
};
} // namespace

TDesignAccount ReadDesignAccount()
{
    TDesignParams params;
    params.Load();
    return {params.GetValue(QStringLiteral("DesignUserName")).toString(),
            params.GetValue(QStringLiteral("DesignPassword")).toString()};
}
