// The library's exports: its name, its four classes and their factories.
#include "platform/ComLibrary.h"
#include "server_client/hostbridge/Proxies.h"

using namespace hostbridge;

// Registers the library under the name "Hostbridge" with four named classes, and maps a requested
// class ID to a class factory for the matching type: the ORB object or one of the three proxies.
// The four checks are tried in turn.
OST_COM_LIBRARY("Hostbridge", {"ORBProvider", CLSID_ORBProvider}, {"SessionProvider", CLSID_SessionProvider},
                {"DataSetProvider", CLSID_DataSetProvider}, {"TransactEngine", CLSID_TransactEngine})

OST_COM_CLASS_OBJECTS(
    if (*clsid == CLSID_ORBProvider) return CreateClassFactory<TORBProvider>(*iid, object);
    if (*clsid == CLSID_SessionProvider) return CreateClassFactory<TSessionProviderProxy>(*iid, object);
    if (*clsid == CLSID_DataSetProvider) return CreateClassFactory<TDataSetProviderProxy>(*iid, object);
    if (*clsid == CLSID_TransactEngine) return CreateClassFactory<TTransactEngineProxy>(*iid, object);)
