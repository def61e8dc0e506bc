<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The program's own language: its texts are written in English, so this catalogue
     only names the language for the language list and the servers. -->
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
</TS>
