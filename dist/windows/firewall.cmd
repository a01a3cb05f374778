@echo off
rem Lets the gateway's answers in: vendrel listens for them on UDP port 50027. Run it once from
rem an administrator's command prompt (or right-click it and choose "Run as administrator").
rem The rule lets in only vendrel.exe of this folder, and only on UDP port 50027. A rule of the
rem same name from before (an older copy, another folder) is replaced by this one.
setlocal
set status=0
netsh advfirewall firewall show rule name="vendrel gateway replies" >nul 2>&1
if not errorlevel 1 netsh advfirewall firewall delete rule name="vendrel gateway replies" >nul 2>&1
netsh advfirewall firewall add rule name="vendrel gateway replies" dir=in action=allow program="%~dp0vendrel.exe" protocol=UDP localport=50027
rem No parenthesized blocks: a folder such as "Program Files (x86)" would end one early.
if errorlevel 1 goto failed
echo The rule "vendrel gateway replies" lets "%~dp0vendrel.exe" receive on UDP port 50027.
goto end
:failed
echo Adding the rule failed: run this file as administrator.
set status=1
:end
rem "Run as administrator" opens a window of its own, which would close before this is read.
pause
exit /b %status%
