<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KTranslator</name>
    <message>
        <source>system</source>
        <comment>Language code in settings</comment>
        <translation>DE</translation>
    </message>
    <message>
        <source>System</source>
        <comment>Symbolic localized language name</comment>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Translator</source>
        <comment>Official translator of the language or X</comment>
        <translation>Hans Muster</translation>
    </message>
    <message>
        <source>EN</source>
        <comment>Language code for online servers and commands</comment>
        <translation>DE</translation>
    </message>
    <message>
        <source>today</source>
        <translation>heute</translation>
    </message>
</context>
</TS>
