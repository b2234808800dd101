#include "server_client/DesignAccount.h"

// TO WIRE: read "DesignUserName" and "DesignPassword" from the user's
// parameter store (TParams over TLxRegistry) once it is on main. Until then
// no design account is configured.
TDesignAccount ReadDesignAccount()
{
    return {};
}
