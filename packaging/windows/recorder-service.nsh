; The recorder as the Windows service tarvin9-recorder: an optional component
; of the installer, with a page for its settings, or on a silent install
;   tarvin9-<version>-win64.exe /S /SERVICE /PORT=COM7 /SITE=north /SENSOR=gate
;                               /BROKER=mqtt://user:password@host:port
;                               /DC09=tcp://host:port /DC09ACCOUNT=1234 /DC09KEY=C:\path\site.key
; The recorder itself checks and writes the settings (--save-settings), so
; the installer knows no option's rules; sc.exe registers the service.
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh

Var ServiceWanted      ; 1: set the service up
Var ServiceRegistered  ; 1: it was there before this install
Var ServicePort
Var ServiceSite
Var ServiceSensor
Var ServiceBroker
Var ServiceDc09         ; the alarm receiving centre: silent installs only
Var ServiceDc09Account
Var ServiceDc09Key
Var ServicePortField
Var ServiceSiteField
Var ServiceSensorField
Var ServiceBrokerField

!define RECORDER_SERVICE "tarvin9-recorder"

; Runs before the program's files are laid down: the work happens at the end.
Section /o "Регистратор (служба Windows)" SecRecorderService
  StrCpy $ServiceWanted 1
SectionEnd

Function RecorderServicePage
  ${IfNot} ${SectionIsSelected} ${SecRecorderService}
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Регистратор (служба Windows)" \
    "Запись журнала и осциллограмм без оператора, с передачей в диспетчерскую"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 10u "COM-порт датчика (обязательно), например COM3:"
  ${NSD_CreateText} 0 11u 40% 12u $ServicePort
  Pop $ServicePortField
  ${NSD_CreateLabel} 0 26u 100% 10u "Объект (латиницей, для адреса в брокере; можно не указывать):"
  ${NSD_CreateText} 0 37u 60% 12u $ServiceSite
  Pop $ServiceSiteField
  ${NSD_CreateLabel} 0 52u 100% 10u "Датчик (латиницей; по умолчанию имя порта):"
  ${NSD_CreateText} 0 63u 60% 12u $ServiceSensor
  Pop $ServiceSensorField
  ${NSD_CreateLabel} 0 78u 100% 10u "Брокер MQTT диспетчерской (можно не указывать):"
  ${NSD_CreateText} 0 89u 100% 12u $ServiceBroker
  Pop $ServiceBrokerField
  ${NSD_CreateLabel} 0 102u 100% 10u "mqtt://пользователь:пароль@адрес:порт или mqtts://… для TLS"
  ${NSD_CreateLabel} 0 116u 100% 20u "Настройки будут записаны в ProgramData\Tarvin-9\recorder.ini; туда же служба пишет журнал и осциллограммы."
  nsDialogs::Show
FunctionEnd

Function RecorderServicePageLeave
  ${NSD_GetText} $ServicePortField $ServicePort
  ${NSD_GetText} $ServiceSiteField $ServiceSite
  ${NSD_GetText} $ServiceSensorField $ServiceSensor
  ${NSD_GetText} $ServiceBrokerField $ServiceBroker
  ${If} $ServicePort == ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "Укажите COM-порт, к которому подключён датчик, например COM3."
    Abort
  ${EndIf}
FunctionEnd

; $R9 = 1 when the service is registered; then it is stopped, waiting up to
; 20 s for the stop (it journals `stop` and tells the broker first).
!macro StopRecorderServiceMacro un
Function ${un}StopRecorderService
  StrCpy $R9 0
  nsExec::ExecToStack '"$SYSDIR\sc.exe" query ${RECORDER_SERVICE}'
  Pop $0
  Pop $1
  StrCmp $0 0 0 done
  StrCpy $R9 1
  nsExec::ExecToStack '"$SYSDIR\sc.exe" stop ${RECORDER_SERVICE}'
  Pop $0
  Pop $1
  StrCpy $2 0
  wait:
    nsExec::ExecToStack '"$SYSDIR\sc.exe" query ${RECORDER_SERVICE}'
    Pop $0
    Pop $1
    Push $1
    Push "STOPPED"
    Call ${un}StrStr
    Pop $1
    StrCmp $1 "" 0 done
    IntOp $2 $2 + 1
    IntCmp $2 40 done
    Sleep 500
    Goto wait
  done:
FunctionEnd
!macroend
!insertmacro StopRecorderServiceMacro ""
!insertmacro StopRecorderServiceMacro "un."

; Before the files: a running service holds its program.
Function StopRecorderServiceForUpdate
  Call StopRecorderService
  StrCpy $ServiceRegistered $R9
FunctionEnd

; The value of NAME (as "/BROKER=") in the parameters $R0: up to the next
; blank, or between double quotes. GetOptions would end it at the first "/",
; which cuts a broker's address (mqtt://...) short.
Function ServiceOptionValue
  Exch $1  ; the name
  Push $2
  Push $3
  Push $R0
  Push $1
  Call StrStr
  Pop $2
  StrCpy $3 ""
  StrCmp $2 "" done
  StrLen $3 $1
  StrCpy $2 $2 "" $3
  StrCpy $1 " "
  StrCpy $3 $2 1
  StrCmp $3 '"' 0 +3
    StrCpy $1 '"'
    StrCpy $2 $2 "" 1
  StrCpy $3 0
  scan:
    StrCpy $0 $2 1 $3
    StrCmp $0 "" cut
    StrCmp $0 $1 cut
    IntOp $3 $3 + 1
    Goto scan
  cut:
  StrCpy $3 $2 $3
  done:
  StrCpy $1 $3
  Pop $3
  Pop $2
  Exch $1
FunctionEnd
!macro ServiceOption NAME VAR
  Push $0
  Push "${NAME}"
  Call ServiceOptionValue
  Pop ${VAR}
  Pop $0
!macroend

; After the files: the settings written by the recorder, then the service
; registered (or pointed at this copy), set to restart after a crash, started.
Function SetUpRecorderService
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SERVICE" $R1
  ${IfNot} ${Errors}
    StrCpy $ServiceWanted 1
    !insertmacro ServiceOption "/PORT=" $ServicePort
    !insertmacro ServiceOption "/SITE=" $ServiceSite
    !insertmacro ServiceOption "/SENSOR=" $ServiceSensor
    !insertmacro ServiceOption "/BROKER=" $ServiceBroker
    !insertmacro ServiceOption "/DC09=" $ServiceDc09
    !insertmacro ServiceOption "/DC09ACCOUNT=" $ServiceDc09Account
    !insertmacro ServiceOption "/DC09KEY=" $ServiceDc09Key
  ${EndIf}
  ${If} $ServiceWanted != 1
    ; An update without the component leaves a registered service as it was.
    ${If} $ServiceRegistered == 1
      nsExec::ExecToLog '"$SYSDIR\sc.exe" start ${RECORDER_SERVICE}'
      Pop $0
    ${EndIf}
    Return
  ${EndIf}
  ${If} $ServicePort == ""
    MessageBox MB_OK|MB_ICONSTOP "Служба регистратора не установлена: не указан COM-порт (/PORT=COM3)." /SD IDOK
    SetErrorLevel 2
    Return
  ${EndIf}
  SetShellVarContext all
  CreateDirectory "$APPDATA\Tarvin-9"
  StrCpy $R1 '"$INSTDIR\bin\tarvin9-recorder.exe" --save-settings "$APPDATA\Tarvin-9\recorder.ini" --port "$ServicePort"'
  ${If} $ServiceBroker != ""
    StrCpy $R1 '$R1 --mqtt "$ServiceBroker"'
  ${EndIf}
  ${If} $ServiceSite != ""
    StrCpy $R1 '$R1 --site "$ServiceSite"'
  ${EndIf}
  ${If} $ServiceSensor != ""
    StrCpy $R1 '$R1 --sensor "$ServiceSensor"'
  ${EndIf}
  ${If} $ServiceDc09 != ""
    StrCpy $R1 '$R1 --dc09 "$ServiceDc09"'
  ${EndIf}
  ${If} $ServiceDc09Account != ""
    StrCpy $R1 '$R1 --dc09-account "$ServiceDc09Account"'
  ${EndIf}
  ${If} $ServiceDc09Key != ""
    ; The key goes beside the settings, where the service finds it after the
    ; stick it came on is gone, readable by the system and administrators only.
    ClearErrors
    CopyFiles /SILENT "$ServiceDc09Key" "$APPDATA\Tarvin-9\dc09.key"
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "Служба регистратора не установлена: не удалось скопировать ключ ПЦН $ServiceDc09Key." /SD IDOK
      SetErrorLevel 2
      Return
    ${EndIf}
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$APPDATA\Tarvin-9\dc09.key" /inheritance:r /grant:r *S-1-5-18:F *S-1-5-32-544:F'
    Pop $0
    StrCpy $R1 '$R1 --dc09-key "$APPDATA\Tarvin-9\dc09.key"'
  ${EndIf}
  nsExec::ExecToStack $R1
  Pop $0
  Pop $1
  ${If} $0 != 0
    DetailPrint $1
    MessageBox MB_OK|MB_ICONSTOP "Служба регистратора не установлена: $1" /SD IDOK
    SetErrorLevel 2
    Return
  ${EndIf}
  ${If} $ServiceRegistered == 1
    nsExec::ExecToLog '"$SYSDIR\sc.exe" config ${RECORDER_SERVICE} binPath= "\"$INSTDIR\bin\tarvin9-recorder.exe\" --service" start= auto'
  ${Else}
    nsExec::ExecToLog '"$SYSDIR\sc.exe" create ${RECORDER_SERVICE} binPath= "\"$INSTDIR\bin\tarvin9-recorder.exe\" --service" start= auto DisplayName= "Тарвин-9: регистратор"'
  ${EndIf}
  Pop $0
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "Службу регистратора не удалось зарегистрировать (sc: $0)." /SD IDOK
    SetErrorLevel 2
    Return
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\sc.exe" description ${RECORDER_SERVICE} "Журнал и осциллограммы датчика Тарвин-9 без оператора; настройки в ProgramData\Tarvin-9\recorder.ini"'
  Pop $0
  ; A crash restarts it; settings it refuses stop it for good (no failure
  ; flag), so a bad file is not read again every few seconds.
  nsExec::ExecToLog '"$SYSDIR\sc.exe" failure ${RECORDER_SERVICE} reset= 86400 actions= restart/5000/restart/5000/restart/60000'
  Pop $0
  nsExec::ExecToLog '"$SYSDIR\sc.exe" start ${RECORDER_SERVICE}'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "Служба регистратора зарегистрирована, но не запустилась (sc: $0). Причина записана в ProgramData\Tarvin-9\journal.jsonl и в журнал событий Windows." /SD IDOK
  ${EndIf}
FunctionEnd

; The uninstaller removes the service and its settings, which may hold the
; broker's password, and the centre's key; the journal and the oscillograms stay.
Function un.RemoveRecorderService
  Call un.StopRecorderService
  ${If} $R9 == 1
    nsExec::ExecToLog '"$SYSDIR\sc.exe" delete ${RECORDER_SERVICE}'
    Pop $0
    SetShellVarContext all
    Delete "$APPDATA\Tarvin-9\recorder.ini"
    Delete "$APPDATA\Tarvin-9\dc09.key"
  ${EndIf}
FunctionEnd
