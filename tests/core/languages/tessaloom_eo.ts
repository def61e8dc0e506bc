<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="eo">
<context>
    <name>KTranslator</name>
    <message>
        <source>System</source>
        <comment>Symbolic localized language name</comment>
        <translation>Esperanto</translation>
    </message>
    <message>
        <source>Translator</source>
        <comment>Official translator of the language or X</comment>
        <translation>Translator</translation>
    </message>
    <message>
        <source>EN</source>
        <comment>Language code for online servers and commands</comment>
        <translation>EO</translation>
    </message>
</context>
</TS>
