#pragma once
// The web server's front: owns the web server's link and hands it the
// settings the communication manager builds, with the instant values.

#include <cstdint>

#include "firmware/core/TWebServerSettings.hpp"

class C_HAL_Webserver;
class CCommSysMgr;
class I_HAL_Webserver;
class IInstantValue;

class CWebServer {
public:
    explicit CWebServer(std::uint8_t allocFlag = 0);
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // Sets the record's instant values, keeps a copy and hands it to the link.
    void Configure(TWebServerSettings settings);

    const TWebServerSettings& GetSettings() const { return settings; }
    I_HAL_Webserver* GetItsI_HAL_Webserver() const { return itsI_HAL_Webserver; }
    CCommSysMgr* GetItsICommSysMgr() const { return itsICommSysMgr; }
    IInstantValue* GetItsIInstantValue() const { return itsIInstantValue; }
    // The owning manager links itself (and clears the link before it goes).
    void StoreItsICommSysMgr(CCommSysMgr* manager) { itsICommSysMgr = manager; }
    void StoreItsIInstantValue(IInstantValue* instantValues) { itsIInstantValue = instantValues; }

private:
    C_HAL_Webserver* cHAL_Webserver = nullptr;
    TWebServerSettings settings{};
    CCommSysMgr* itsICommSysMgr = nullptr;
    IInstantValue* itsIInstantValue = nullptr;
    I_HAL_Webserver* itsI_HAL_Webserver = nullptr;
};
