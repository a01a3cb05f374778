@echo off
rem Lets the gateway's answers in: vendrel listens for them on UDP port 50027. Run it once from
rem an administrator's command prompt (or right-click it and choose "Run as administrator").
netsh advfirewall firewall show rule name="vendrel gateway replies" >nul 2>&1
if not errorlevel 1 (
    echo The rule "vendrel gateway replies" is already there.
    exit /b 0
)
netsh advfirewall firewall add rule name="vendrel gateway replies" dir=in action=allow protocol=UDP localport=50027
if errorlevel 1 (
    echo Adding the rule failed: run this file as administrator.
    exit /b 1
)
