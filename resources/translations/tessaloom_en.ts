<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The program's own language: its texts are written in English, so this catalogue
     names the language for the language list and the servers, and gives the singular
     and plural of the counted texts. -->
<context>
    <name>KTranslator</name>
    <message>
        <source>system</source>
        <comment>Language code in settings</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>System</source>
        <comment>Symbolic localized language name</comment>
        <translation>English</translation>
    </message>
    <message>
        <source>Translator</source>
        <comment>Official translator of the language or X</comment>
        <translation>X</translation>
    </message>
    <message>
        <source>EN</source>
        <comment>Language code for online servers and commands</comment>
        <translation>EN</translation>
    </message>
</context>
<context>
    <name>KUserSet</name>
    <message numerus="yes">
        <source>%n user(s)</source>
        <translation>
            <numerusform>%n user</numerusform>
            <numerusform>%n users</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WJoinQuorlInvite</name>
    <message numerus="yes">
        <source>%n user(s)</source>
        <translation>
            <numerusform>%n user</numerusform>
            <numerusform>%n users</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KSystemTray</name>
    <message numerus="yes">
        <source>%n connected user(s)</source>
        <translation>
            <numerusform>%n connected user</numerusform>
            <numerusform>%n connected users</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WJoinQuorlResults</name>
    <message numerus="yes">
        <source>%n communities found</source>
        <translation>
            <numerusform>%n community found</numerusform>
            <numerusform>%n communities found</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WSharedFolderEdit</name>
    <message numerus="yes">
        <source>%n files for %1.</source>
        <translation>
            <numerusform>%n file for %1.</numerusform>
            <numerusform>%n files for %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WCreateDownloads</name>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KTrafficDownloadDirectory</name>
    <message numerus="yes">
        <source>%1 (%n files)</source>
        <translation>
            <numerusform>%1 (%n file)</numerusform>
            <numerusform>%1 (%n files)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WCountDown</name>
    <message numerus="yes">
        <source>Your computer will shut down in %n seconds</source>
        <translation>
            <numerusform>Your computer will shut down in %n second</numerusform>
            <numerusform>Your computer will shut down in %n seconds</numerusform>
        </translation>
    </message>
</context>
</TS>
