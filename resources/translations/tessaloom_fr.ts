<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>KMain</name>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>${PRODUCTNAME} is not available now. You cannot invite user at this time.</source>
        <translation>${PRODUCTNAME} n'est pas disponible pour le moment. Vous ne pouvez pas inviter d'utilisateur maintenant.</translation>
    </message>
</context>
<context>
    <name>KTranslator</name>
    <message>
        <source>system</source>
        <comment>Language code in settings</comment>
        <translation>fr</translation>
    </message>
    <message>
        <source>System</source>
        <comment>Symbolic localized language name</comment>
        <translation>Français</translation>
    </message>
    <message>
        <source>Translator</source>
        <comment>Official translator of the language or X</comment>
        <translation>X</translation>
    </message>
    <message>
        <source>EN</source>
        <comment>Language code for online servers and commands</comment>
        <translation>FR</translation>
    </message>
    <message>
        <source>Translated by %1</source>
        <translation>Traduit par %1</translation>
    </message>
    <message>
        <source>today</source>
        <translation>aujourd'hui</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>hier</translation>
    </message>
    <message>
        <source>monday</source>
        <translation>lundi</translation>
    </message>
    <message>
        <source>tuesday</source>
        <translation>mardi</translation>
    </message>
    <message>
        <source>wednesday</source>
        <translation>mercredi</translation>
    </message>
    <message>
        <source>thursday</source>
        <translation>jeudi</translation>
    </message>
    <message>
        <source>friday</source>
        <translation>vendredi</translation>
    </message>
    <message>
        <source>saturday</source>
        <translation>samedi</translation>
    </message>
    <message>
        <source>sunday</source>
        <translation>dimanche</translation>
    </message>
    <message>
        <source>Undefined date</source>
        <translation>Date indéfinie</translation>
    </message>
    <message>
        <source>the %1</source>
        <translation>le %1</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>%1 jours</translation>
    </message>
    <message>
        <source>MM/dd/yyyy hh:mm AP</source>
        <translation>dd/MM/yyyy HH:mm</translation>
    </message>
    <message>
        <source>MMMM d, yyyy</source>
        <translation>d MMMM yyyy</translation>
    </message>
    <message>
        <source>%2 (%1 years)</source>
        <translation>%2 (%1 ans)</translation>
    </message>
    <message>
        <source>always</source>
        <comment>used to describe a user without a valid date for his/her creation. I assume he/she has always been a Tessaloom user ;-)</comment>
        <translation>depuis toujours</translation>
    </message>
    <message>
        <source>1 year</source>
        <comment>singular for the years</comment>
        <translation>1 an</translation>
    </message>
    <message>
        <source>%1 years</source>
        <comment>plural for the years</comment>
        <translation>%1 ans</translation>
    </message>
    <message>
        <source>1 month</source>
        <comment>singular for the months</comment>
        <translation>1 mois</translation>
    </message>
    <message>
        <source>%1 months</source>
        <comment>plural for the months</comment>
        <translation>%1 mois</translation>
    </message>
    <message>
        <source>and</source>
        <translation>et</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Moi</translation>
    </message>
    <message>
        <source>Accepted in my network since %1</source>
        <comment>the parameter is either a day of the week or in the format &quot;the 1/1/1979&quot;</comment>
        <translation>Accepté dans mon réseau depuis %1</translation>
    </message>
    <message>
        <source>Invited in my network since %1</source>
        <comment>the parameter is either a day of the week or in the format &quot;the 1/1/1979&quot;</comment>
        <translation>Invité dans mon réseau depuis %1</translation>
    </message>
    <message>
        <source>User who invites me in his/her network since %1</source>
        <comment>the parameter is either a day of the week or in the format &quot;the 1/1/1979&quot;</comment>
        <translation>M'invite dans son réseau depuis %1</translation>
    </message>
    <message>
        <source>Banned from my network</source>
        <translation>Banni de mon réseau</translation>
    </message>
    <message>
        <source>Type of user not found</source>
        <translation>Type d'utilisateur introuvable</translation>
    </message>
    <message>
        <source>Unknown user type</source>
        <translation>Type d'utilisateur inconnu</translation>
    </message>
    <message>
        <source>Accepted user</source>
        <translation>Utilisateur accepté</translation>
    </message>
    <message>
        <source>Invited user</source>
        <translation>Utilisateur invité</translation>
    </message>
    <message>
        <source>User who invites me</source>
        <translation>Utilisateur qui m'invite</translation>
    </message>
    <message>
        <source>Banned user</source>
        <translation>Utilisateur banni</translation>
    </message>
    <message>
        <source>You don't have any invitation to answer</source>
        <translation>Vous n'avez aucune invitation à laquelle répondre</translation>
    </message>
    <message>
        <source>You have 1 invitation waiting to be answered</source>
        <translation>Vous avez 1 invitation en attente de réponse</translation>
    </message>
    <message>
        <source>You have %1 invitations waiting to be answered</source>
        <translation>Vous avez %1 invitations en attente de réponse</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>B</source>
        <translation>o</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>Ko</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>To</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>KB/s</source>
        <translation>Ko/s</translation>
    </message>
    <message>
        <source>MB/s</source>
        <translation>Mo/s</translation>
    </message>
</context>
</TS>
