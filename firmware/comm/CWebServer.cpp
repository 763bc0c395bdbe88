/*
 * Creates the link to the web server and passes it the settings through its interface, adding the
 * instant values stored here.
 */
#include "firmware/comm/CWebServer.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_Webserver.hpp"

CWebServer::CWebServer(std::uint8_t allocFlag) {
    cHAL_Webserver = TaggedNewObject<C_HAL_Webserver>("CWebServer::cHAL_Webserver", allocFlag);
    itsI_HAL_Webserver = cHAL_Webserver;
}

CWebServer::~CWebServer() {
    itsI_HAL_Webserver = nullptr;
    delete cHAL_Webserver;
    cHAL_Webserver = nullptr;
    itsICommSysMgr = nullptr;
    itsIInstantValue = nullptr;
}

void CWebServer::Configure(TWebServerSettings given) {
    // Replaces whatever the caller set, so StoreItsIInstantValue has to run before this.
    given.instantValues = itsIInstantValue;
    settings = given;
    if (itsI_HAL_Webserver != nullptr) itsI_HAL_Webserver->Configure(settings);
}
