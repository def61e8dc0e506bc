<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>KAbstractSharedItemModel</name>
    <message>
        <source>%1 x %2</source>
        <translation>%1 x %2</translation>
    </message>
    <message>
        <source>If you delete the transfer, you will not be able to resume it.&lt;br&gt;Are you sure that you want to delete &lt;b&gt;%1&lt;/b&gt; ?</source>
        <translation>Si vous supprimez le transfert, vous ne pourrez pas le reprendre.&lt;br&gt;Voulez-vous vraiment supprimer &lt;b&gt;%1&lt;/b&gt; ?</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>If you delete %1, you will &lt;b&gt;not&lt;/b&gt; be able to recover it.</source>
        <translation>Si vous supprimez %1, vous ne pourrez &lt;b&gt;pas&lt;/b&gt; le récupérer.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete it ?</source>
        <translation>Voulez-vous vraiment le supprimer ?</translation>
    </message>
    <message>
        <source>If you delete these %1 elements, you will &lt;b&gt;not&lt;/b&gt; be able to recover them.</source>
        <translation>Si vous supprimez ces %1 éléments, vous ne pourrez &lt;b&gt;pas&lt;/b&gt; les récupérer.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete selected elements ?</source>
        <translation>Voulez-vous vraiment supprimer les éléments sélectionnés ?</translation>
    </message>
    <message>
        <source>Are you sure you want to unshare %1 ?</source>
        <translation>Voulez-vous vraiment ne plus partager %1 ?</translation>
    </message>
    <message>
        <source>Are you sure you want to unshare these %1 shared folders ?</source>
        <translation>Voulez-vous vraiment ne plus partager ces %1 dossiers partagés ?</translation>
    </message>
    <message>
        <source>This drop sends &lt;b&gt;%1&lt;/b&gt; files to &lt;b&gt;%2&lt;/b&gt;.&lt;br&gt;Do you want to send them ?</source>
        <translation>Ce dépôt envoie &lt;b&gt;%1&lt;/b&gt; fichiers vers &lt;b&gt;%2&lt;/b&gt;.&lt;br&gt;Voulez-vous les envoyer ?</translation>
    </message>
</context>
<context>
    <name>KActionList</name>
    <message>
        <source>Open with shell</source>
        <translation>Ouvrir avec l&apos;explorateur</translation>
    </message>
    <message>
        <source>Go to his location</source>
        <translation>Aller à son emplacement</translation>
    </message>
    <message>
        <source>Share on Facebook</source>
        <translation>Partager sur Facebook</translation>
    </message>
    <message>
        <source>Parent folder</source>
        <translation>Dossier parent</translation>
    </message>
    <message>
        <source>Browse folder</source>
        <translation>Parcourir le dossier</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personnaliser</translation>
    </message>
    <message>
        <source>Start download</source>
        <translation>Démarrer le téléchargement</translation>
    </message>
    <message>
        <source>Modify shared folder</source>
        <translation>Modifier le dossier partagé</translation>
    </message>
    <message>
        <source>Set as folder thumbnail</source>
        <translation>Utiliser comme vignette du dossier</translation>
    </message>
    <message>
        <source>Unshare folder</source>
        <translation>Ne plus partager le dossier</translation>
    </message>
    <message>
        <source>Share new folder</source>
        <translation>Partager un nouveau dossier</translation>
    </message>
    <message>
        <source>Create new directory</source>
        <translation>Créer un nouveau répertoire</translation>
    </message>
    <message>
        <source>Upload files</source>
        <translation>Envoyer des fichiers</translation>
    </message>
    <message>
        <source>Pause upload</source>
        <translation>Suspendre l&apos;envoi</translation>
    </message>
    <message>
        <source>Resume upload</source>
        <translation>Reprendre l&apos;envoi</translation>
    </message>
    <message>
        <source>Delete upload</source>
        <translation>Supprimer l&apos;envoi</translation>
    </message>
    <message>
        <source>Pause download</source>
        <translation>Suspendre le téléchargement</translation>
    </message>
    <message>
        <source>Resume download</source>
        <translation>Reprendre le téléchargement</translation>
    </message>
    <message>
        <source>Delete download</source>
        <translation>Supprimer le téléchargement</translation>
    </message>
    <message>
        <source>Play download</source>
        <translation>Lire le téléchargement</translation>
    </message>
    <message>
        <source>Upload now</source>
        <translation>Envoyer maintenant</translation>
    </message>
    <message>
        <source>Shutdown computer when transfer is completed</source>
        <translation>Éteindre l&apos;ordinateur à la fin des transferts</translation>
    </message>
    <message>
        <source>Cancel shutdown</source>
        <translation>Annuler l&apos;extinction</translation>
    </message>
    <message>
        <source>Pause transfers</source>
        <translation>Suspendre les transferts</translation>
    </message>
    <message>
        <source>Resume transfers</source>
        <translation>Reprendre les transferts</translation>
    </message>
    <message>
        <source>Delete transfers</source>
        <translation>Supprimer les transferts</translation>
    </message>
    <message>
        <source>Add new contact into the category</source>
        <translation>Ajouter un contact dans la catégorie</translation>
    </message>
    <message>
        <source>Edit category</source>
        <translation>Modifier la catégorie</translation>
    </message>
    <message>
        <source>Delete category</source>
        <translation>Supprimer la catégorie</translation>
    </message>
    <message>
        <source>Accept all invitations</source>
        <translation>Accepter toutes les invitations</translation>
    </message>
    <message>
        <source>Refuse all invitations</source>
        <translation>Refuser toutes les invitations</translation>
    </message>
    <message>
        <source>Add new contact into the community</source>
        <translation>Ajouter un contact dans la communauté</translation>
    </message>
    <message>
        <source>Edit community</source>
        <translation>Modifier la communauté</translation>
    </message>
    <message>
        <source>Delete community</source>
        <translation>Supprimer la communauté</translation>
    </message>
    <message>
        <source>Leave community</source>
        <translation>Quitter la communauté</translation>
    </message>
    <message>
        <source>Cancel invitation</source>
        <translation>Annuler l&apos;invitation</translation>
    </message>
    <message>
        <source>View user</source>
        <translation>Voir l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Browse folders</source>
        <translation>Parcourir les dossiers</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Envoyer un message</translation>
    </message>
    <message>
        <source>Edit my profile</source>
        <translation>Modifier mon profil</translation>
    </message>
    <message>
        <source>Edit my message</source>
        <translation>Modifier mon message</translation>
    </message>
    <message>
        <source>Rename user</source>
        <translation>Renommer l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Edit note</source>
        <translation>Modifier la note</translation>
    </message>
    <message>
        <source>Delete user</source>
        <translation>Supprimer l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Accept invitation</source>
        <translation>Accepter l&apos;invitation</translation>
    </message>
    <message>
        <source>Refuse invitation</source>
        <translation>Refuser l&apos;invitation</translation>
    </message>
    <message>
        <source>Cancel banishment</source>
        <translation>Annuler le blocage</translation>
    </message>
    <message>
        <source>Remove invitation</source>
        <translation>Retirer l&apos;invitation</translation>
    </message>
    <message>
        <source>Invite again the user</source>
        <translation>Inviter à nouveau l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Modify the invitation</source>
        <translation>Modifier l&apos;invitation</translation>
    </message>
    <message>
        <source>Accept invitations</source>
        <translation>Accepter les invitations</translation>
    </message>
    <message>
        <source>Refuse invitations</source>
        <translation>Refuser les invitations</translation>
    </message>
    <message>
        <source>Delete users</source>
        <translation>Supprimer les utilisateurs</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Open ${PRODUCTNAME}</source>
        <translation>Ouvrir ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Se déconnecter</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>Show downloads folder with explorer</source>
        <translation>Afficher le dossier des téléchargements dans l&apos;explorateur</translation>
    </message>
</context>
<context>
    <name>KBlogHtml</name>
    <message>
        <source>%1 comments</source>
        <translation>%1 commentaires</translation>
    </message>
    <message>
        <source>1 comment</source>
        <translation>1 commentaire</translation>
    </message>
    <message>
        <source>No comments</source>
        <translation>Aucun commentaire</translation>
    </message>
    <message>
        <source>all</source>
        <translation>tous</translation>
    </message>
    <message>
        <source>none</source>
        <translation>personne</translation>
    </message>
    <message>
        <source>%1 groups</source>
        <translation>%1 groupes</translation>
    </message>
    <message>
        <source>No title for this ticket</source>
        <translation>Pas de titre pour ce billet</translation>
    </message>
    <message>
        <source>posted for %1</source>
        <translation>publié pour %1</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <extracomment>title of the comments category, like &quot;3 comments to Name-of-the-post&quot;</extracomment>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>Delete comment</source>
        <translation>Supprimer le commentaire</translation>
    </message>
    <message>
        <source>This user is not connected. So you can not view its blog.</source>
        <translation>Cet utilisateur n'est pas connecté : vous ne pouvez donc pas voir son blog.</translation>
    </message>
    <message>
        <source>This user doesn't have the blog functionality on his ${PRODUCTNAME} software version.</source>
        <translation>La version de ${PRODUCTNAME} de cet utilisateur n'a pas la fonction de blog.</translation>
    </message>
    <message>
        <source>You have no tickets in your blog, click here to create a new ticket.</source>
        <translation>Votre blog n'a aucun billet, cliquez ici pour en écrire un.</translation>
    </message>
    <message>
        <source>This user has created no tickets.</source>
        <translation>Cet utilisateur n'a écrit aucun billet.</translation>
    </message>
</context>
<context>
    <name>KBlogModel</name>
    <message>
        <source>Last post</source>
        <translation>Dernier billet</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Utilisateur</translation>
    </message>
    <message>
        <source>Last Modification</source>
        <translation>Dernière modification</translation>
    </message>
</context>
<context>
    <name>KCmdChangeStatusText</name>
    <message>
        <source>Status message (WIP)</source>
        <translation>Message d&apos;état (en cours)</translation>
    </message>
    <message>
        <source>Enter your status message</source>
        <translation>Entrez votre message d&apos;état</translation>
    </message>
    <message>
        <source>Status message</source>
        <translation>Message d&apos;état</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Enter a comment on the user</source>
        <translation>Entrez un commentaire sur l&apos;utilisateur</translation>
    </message>
</context>
<context>
    <name>KCmdDeleteObjects</name>
    <message>
        <source>%1 from your blocked list. If you want this user to be a part of your network again, you&apos;ll have to invite him again</source>
        <translation>%1 de votre liste des utilisateurs bloqués. Si vous voulez que cet utilisateur fasse à nouveau partie de votre réseau, vous devrez l&apos;inviter à nouveau</translation>
    </message>
    <message>
        <source>Deletion of a blocked user</source>
        <translation>Suppression d&apos;un utilisateur bloqué</translation>
    </message>
    <message>
        <source>the user %1</source>
        <translation>l&apos;utilisateur %1</translation>
    </message>
    <message>
        <source>Ban user</source>
        <translation>Bloquer l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Deletion of a user</source>
        <translation>Suppression d&apos;un utilisateur</translation>
    </message>
    <message>
        <source>%1 users from your blocked list. If you want these users to be a part of your network again, you&apos;ll have to invite them again</source>
        <translation>%1 utilisateurs de votre liste des utilisateurs bloqués. Si vous voulez que ces utilisateurs fassent à nouveau partie de votre réseau, vous devrez les inviter à nouveau</translation>
    </message>
    <message>
        <source>Deletion of several blocked users</source>
        <translation>Suppression de plusieurs utilisateurs bloqués</translation>
    </message>
    <message>
        <source>%1 users</source>
        <translation>%1 utilisateurs</translation>
    </message>
    <message>
        <source>Ban users</source>
        <translation>Bloquer les utilisateurs</translation>
    </message>
    <message>
        <source>Deletion of several users</source>
        <translation>Suppression de plusieurs utilisateurs</translation>
    </message>
    <message>
        <source> and </source>
        <translation> et </translation>
    </message>
    <message>
        <source>the group %1</source>
        <translation>le groupe %1</translation>
    </message>
    <message>
        <source>%1 groups</source>
        <translation>%1 groupes</translation>
    </message>
    <message>
        <source>Deletion of a group</source>
        <translation>Suppression d&apos;un groupe</translation>
    </message>
    <message>
        <source>Deletion of several groups</source>
        <translation>Suppression de plusieurs groupes</translation>
    </message>
    <message>
        <source>You will delete </source>
        <translation>Vous allez supprimer </translation>
    </message>
    <message>
        <source>Are you sure ?</source>
        <translation>Êtes-vous sûr ?</translation>
    </message>
    <message>
        <source>Deletion</source>
        <translation>Suppression</translation>
    </message>
</context>
<context>
    <name>KCmdLeaveQuorl</name>
    <message>
        <source>Cancel join</source>
        <translation>Annuler l&apos;adhésion</translation>
    </message>
    <message>
        <source>Leave community</source>
        <translation>Quitter la communauté</translation>
    </message>
    <message>
        <source>You are about to cancel the invitation to community %1.</source>
        <translation>Vous allez annuler l&apos;invitation à la communauté %1.</translation>
    </message>
    <message>
        <source>You are about to leave the community %1.</source>
        <translation>Vous allez quitter la communauté %1.</translation>
    </message>
    <message>
        <source>Are you sure ?</source>
        <translation>Êtes-vous sûr ?</translation>
    </message>
</context>
<context>
    <name>KCmdRenameObject</name>
    <message>
        <source>Surname</source>
        <translation>Surnom</translation>
    </message>
    <message>
        <source>Enter a surname for the user</source>
        <translation>Entrez un surnom pour l&apos;utilisateur</translation>
    </message>
</context>
<context>
    <name>KCmdSearchUsers</name>
    <message>
        <source>24/7</source>
        <comment>used to describe the frequency of presence</comment>
        <translation>24 h/24</translation>
    </message>
    <message>
        <source>very often</source>
        <comment>used to describe the frequency of presence</comment>
        <translation>très souvent</translation>
    </message>
    <message>
        <source>often</source>
        <comment>used to describe the frequency of presence</comment>
        <translation>souvent</translation>
    </message>
    <message>
        <source>sometimes</source>
        <comment>used to describe the frequency of presence</comment>
        <translation>parfois</translation>
    </message>
</context>
<context>
    <name>KGroup</name>
    <message>
        <source>Default group</source>
        <translation>Groupe par défaut</translation>
    </message>
    <message>
        <source>The name should have between 1 and 32 chars.
You can&apos;t use %1.</source>
        <translation>Le nom doit avoir entre 1 et 32 caractères.
Vous ne pouvez pas utiliser %1.</translation>
    </message>
    <message>
        <source>This name is already used</source>
        <translation>Ce nom est déjà utilisé</translation>
    </message>
    <message>
        <source>The password must have between 1 and 16 characters. It can only contain letters, digits or the following characters: -.*_</source>
        <translation>Le mot de passe doit avoir entre 1 et 16 caractères. Il ne peut contenir que des lettres, des chiffres ou les caractères suivants : -.*_</translation>
    </message>
</context>
<context>
    <name>KMain</name>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>${PRODUCTNAME} is not available now. You cannot invite user at this time.</source>
        <translation>${PRODUCTNAME} n&apos;est pas disponible pour le moment. Vous ne pouvez pas inviter d&apos;utilisateur maintenant.</translation>
    </message>
    <message>
        <source>${PRODUCTNAME} must stop: %1</source>
        <translation>${PRODUCTNAME} doit s'arrêter : %1</translation>
    </message>
</context>
<context>
    <name>KNetwork</name>
    <message>
        <source>The password must have between 6 and 16 characters. It can only contain letters, digits or the following characters: -.*_</source>
        <translation>Le mot de passe doit avoir entre 6 et 16 caractères. Il ne peut contenir que des lettres, des chiffres ou les caractères suivants : -.*_</translation>
    </message>
    <message>
        <source>Do you want to download %1 from %2 ?</source>
        <translation>Voulez-vous télécharger %1 depuis %2 ?</translation>
    </message>
    <message>
        <source>Do you want to invite %1 ?</source>
        <translation>Voulez-vous inviter %1 ?</translation>
    </message>
    <message>
        <source>Do you want to invite %1 with this message:&lt;br&gt;%2 ?</source>
        <translation>Voulez-vous inviter %1 avec ce message :&lt;br&gt;%2 ?</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>You cannot invite yourself</source>
        <translation>Vous ne pouvez pas vous inviter vous-même</translation>
    </message>
    <message>
        <source>You cannot download a file from yourself</source>
        <translation>Vous ne pouvez pas télécharger un fichier depuis vous-même</translation>
    </message>
    <message>
        <source>%1 is already in your network</source>
        <translation>%1 est déjà dans votre réseau</translation>
    </message>
</context>
<context>
    <name>KNetworkTraffic</name>
    <message>
        <source>${PRODUCTNAME} Downloads</source>
        <translation>Téléchargements ${PRODUCTNAME}</translation>
    </message>
</context>
<context>
    <name>KNetworkViewDelegate</name>
    <message>
        <source>Invalid input</source>
        <translation>Saisie invalide</translation>
    </message>
</context>
<context>
    <name>KNetworkViewModel</name>
    <message>
        <source>Unconnected users</source>
        <translation>Utilisateurs non connectés</translation>
    </message>
    <message>
        <source>All users</source>
        <translation>Tous les utilisateurs</translation>
    </message>
    <message>
        <source>Banned users</source>
        <translation>Utilisateurs bloqués</translation>
    </message>
    <message>
        <source>Received Invitations</source>
        <translation>Invitations reçues</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion...</translation>
    </message>
    <message>
        <source>Negotiating...</source>
        <translation>Négociation...</translation>
    </message>
</context>
<context>
    <name>KObject</name>
    <message>
        <source>Deleting...</source>
        <translation>Suppression...</translation>
    </message>
    <message>
        <source>Renaming...</source>
        <translation>Renommage...</translation>
    </message>
    <message>
        <source>Updating profile...</source>
        <translation>Mise à jour du profil...</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Mise à jour...</translation>
    </message>
</context>
<context>
    <name>KObjectValidator</name>
    <message>
        <source>The name cannot contain these characters: %1</source>
        <translation>Le nom ne peut pas contenir ces caractères : %1</translation>
    </message>
    <message>
        <source>The surname cannot contain these characters: %1</source>
        <translation>Le surnom ne peut pas contenir ces caractères : %1</translation>
    </message>
</context>
<context>
    <name>KSearch</name>
    <message>
        <source>Search results for &quot;%1&quot;</source>
        <translation>Résultats de la recherche de « %1 »</translation>
    </message>
</context>
<context>
    <name>KSearchItemModel</name>
    <message>
        <source>The search is completed</source>
        <translation>La recherche est terminée</translation>
    </message>
    <message>
        <source>Searching... (Waiting for %1 users result)</source>
        <translation>Recherche... (en attente du résultat de %1 utilisateurs)</translation>
    </message>
    <message>
        <source>Searching...(Waiting for %1&apos;s result)</source>
        <translation>Recherche...(en attente du résultat de %1)</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Modification date</source>
        <translation>Date de modification</translation>
    </message>
    <message>
        <source>Rating</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Emplacement</translation>
    </message>
</context>
<context>
    <name>KSecretStoreUnavailable</name>
    <message>
        <source>The system keychain could not be reached: its library is missing.</source>
        <translation>Le trousseau du système n&apos;a pas pu être joint : sa bibliothèque est absente.</translation>
    </message>
</context>
<context>
    <name>KSharedDirectory</name>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
</context>
<context>
    <name>KSharedFile</name>
    <message>
        <source>Incomplete file</source>
        <translation>Fichier incomplet</translation>
    </message>
</context>
<context>
    <name>KSharedFolder</name>
    <message>
        <source>Read only</source>
        <translation>Lecture seule</translation>
    </message>
    <message>
        <source>Read/write</source>
        <translation>Lecture/écriture</translation>
    </message>
    <message>
        <source>Full access</source>
        <translation>Accès complet</translation>
    </message>
    <message>
        <source>Only visible</source>
        <translation>Visible uniquement</translation>
    </message>
    <message>
        <source>Shared folder</source>
        <translation>Dossier partagé</translation>
    </message>
    <message>
        <source>Protected by password</source>
        <translation>Protégé par un mot de passe</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Illimité</translation>
    </message>
</context>
<context>
    <name>KSharedFolderMe</name>
    <message>
        <source>Name must have between 1 and 200 characters</source>
        <translation>Le nom doit avoir entre 1 et 200 caractères</translation>
    </message>
    <message>
        <source>The name cannot contain these characters: /\:*?&quot;&lt;&gt;|</source>
        <translation>Le nom ne peut pas contenir ces caractères : /\:*?&quot;&lt;&gt;|</translation>
    </message>
    <message>
        <source>The name cannot begin or end with a blank or a dot</source>
        <translation>Le nom ne peut pas commencer ni finir par un espace ou un point</translation>
    </message>
    <message>
        <source>This name is already used</source>
        <translation>Ce nom est déjà utilisé</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source> (Available from private area)</source>
        <translation> (Disponible depuis l&apos;espace privé)</translation>
    </message>
</context>
<context>
    <name>KSharedItem</name>
    <message>
        <source>Renaming...</source>
        <translation>Renommage...</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <translation>Suppression...</translation>
    </message>
    <message>
        <source>(Incomplete)</source>
        <translation>(Incomplet)</translation>
    </message>
    <message>
        <source>Updating content...</source>
        <translation>Mise à jour du contenu...</translation>
    </message>
</context>
<context>
    <name>KSharedItemDelegate</name>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
</context>
<context>
    <name>KSharedItemModel</name>
    <message>
        <source>This folder is protected by a password: its content shows once the right one is given</source>
        <translation>Ce dossier est protégé par un mot de passe : son contenu s&apos;affiche une fois le bon mot de passe donné</translation>
    </message>
    <message>
        <source>Protected by password</source>
        <translation>Protégé par un mot de passe</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Modification date</source>
        <translation>Date de modification</translation>
    </message>
    <message>
        <source>Rating</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Accès</translation>
    </message>
    <message>
        <source>Quota</source>
        <translation>Quota</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groupes</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>The path doesn&apos;t exist</source>
        <translation>Le chemin n&apos;existe pas</translation>
    </message>
    <message>
        <source>Updating content...</source>
        <translation>Mise à jour du contenu...</translation>
    </message>
    <message>
        <source>Creating new directory...</source>
        <translation>Création du nouveau dossier...</translation>
    </message>
    <message>
        <source>The source path doesn&apos;t exist</source>
        <translation>Le chemin source n&apos;existe pas</translation>
    </message>
    <message>
        <source>This folder can be written to but is limited at %1</source>
        <translation>Ce dossier est accessible en écriture mais limité à %1</translation>
    </message>
    <message>
        <source>This folder can be written to</source>
        <translation>Ce dossier est accessible en écriture</translation>
    </message>
    <message>
        <source>This folder is only visible</source>
        <translation>Ce dossier est seulement visible</translation>
    </message>
    <message>
        <source>This user is not connected</source>
        <translation>Cet utilisateur n&apos;est pas connecté</translation>
    </message>
</context>
<context>
    <name>KSharedItemValidator</name>
    <message>
        <source>The name cannot contain these characters: /\:*?&quot;&lt;&gt;|</source>
        <translation>Le nom ne peut pas contenir ces caractères : /\:*?&quot;&lt;&gt;|</translation>
    </message>
</context>
<context>
    <name>KSystemTray</name>
    <message>
        <source>Private area in the browser</source>
        <translation>Espace privé dans le navigateur</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion...</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion...</translation>
    </message>
    <message numerus="yes">
        <source>%n connected user(s)</source>
        <translation>
            <numerusform>%n utilisateur connecté</numerusform>
            <numerusform>%n utilisateurs connectés</numerusform>
        </translation>
    </message>
    <message>
        <source>Download: %1</source>
        <translation>Téléchargement : %1</translation>
    </message>
    <message>
        <source>, Upload: %1</source>
        <translation>, Envoi : %1</translation>
    </message>
    <message>
        <source>New private message</source>
        <translation>Nouveau message privé</translation>
    </message>
    <message>
        <source>New public message</source>
        <translation>Nouveau message public</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
</context>
<context>
    <name>KTrafficDownloadDirectory</name>
    <message>
        <source>%1 (1 file)</source>
        <translation>%1 (1 fichier)</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n files)</source>
        <translation>
            <numerusform>%1 (%n fichier)</numerusform>
            <numerusform>%1 (%n fichiers)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KTrafficDownloadFile</name>
    <message>
        <source>%1/%2 users</source>
        <translation>%1/%2 utilisateurs</translation>
    </message>
    <message>
        <source>No space left on the disk of %1</source>
        <translation>Plus de place sur le disque de %1</translation>
    </message>
    <message>
        <source>The folder %1 is not writable</source>
        <translation>Le dossier %1 n'est pas accessible en écriture</translation>
    </message>
    <message>
        <source>Cannot write in %1</source>
        <translation>Impossible d'écrire dans %1</translation>
    </message>
    <message>
        <source>Cannot write in %1: %2</source>
        <translation>Impossible d'écrire dans %1 : %2</translation>
    </message>
</context>
<context>
    <name>KTrafficHttpUpload</name>
    <message>
        <source>My computer</source>
        <translation>Mon ordinateur</translation>
    </message>
    <message>
        <source>Streaming...</source>
        <translation>Lecture en continu...</translation>
    </message>
    <message>
        <source>Web Uploading...</source>
        <translation>Envoi par le Web...</translation>
    </message>
</context>
<context>
    <name>KTrafficItem</name>
    <message>
        <source>User deleted</source>
        <translation>Utilisateur supprimé</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>User out of your private network</source>
        <translation>Utilisateur hors de votre réseau privé</translation>
    </message>
    <message>
        <source>Queued by %1</source>
        <translation>Mis en file d&apos;attente par %1</translation>
    </message>
    <message>
        <source>Offline user</source>
        <translation>Utilisateur hors ligne</translation>
    </message>
    <message>
        <source>Aborted</source>
        <translation>Interrompu</translation>
    </message>
    <message>
        <source>Aborted (%1)</source>
        <translation>Interrompu (%1)</translation>
    </message>
    <message>
        <source>Queued by me</source>
        <translation>Mis en file d&apos;attente par moi</translation>
    </message>
    <message>
        <source>remote</source>
        <translation>l&apos;utilisateur distant</translation>
    </message>
    <message>
        <source>Requesting...</source>
        <translation>Demande en cours...</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Préparation...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Envoi en cours...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement en cours...</translation>
    </message>
    <message>
        <source>File not found</source>
        <translation>Fichier introuvable</translation>
    </message>
    <message>
        <source>File modified</source>
        <translation>Fichier modifié</translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation>Le fichier existe déjà</translation>
    </message>
    <message>
        <source>Read error</source>
        <translation>Erreur de lecture</translation>
    </message>
    <message>
        <source>Write error</source>
        <translation>Erreur d&apos;écriture</translation>
    </message>
    <message>
        <source>Protected</source>
        <translation>Protégé</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Supprimé</translation>
    </message>
    <message>
        <source>Unknown user</source>
        <translation>Utilisateur inconnu</translation>
    </message>
    <message>
        <source>Destination folder not found</source>
        <translation>Dossier de destination introuvable</translation>
    </message>
    <message>
        <source>Access denied</source>
        <translation>Accès refusé</translation>
    </message>
    <message>
        <source>Quota overflow</source>
        <translation>Quota dépassé</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Disque plein</translation>
    </message>
    <message>
        <source>Paused by me</source>
        <translation>Suspendu par moi</translation>
    </message>
    <message>
        <source>Paused by %1</source>
        <translation>Suspendu par %1</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Suspendu</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
</context>
<context>
    <name>KTrafficItemDelegate</name>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
</context>
<context>
    <name>KTrafficItemModel</name>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>Uploads</source>
        <translation>Envois</translation>
    </message>
    <message>
        <source>Uploads to private area</source>
        <translation>Envois vers l&apos;espace privé</translation>
    </message>
    <message>
        <source>Audio/video preview</source>
        <translation>Aperçu audio/vidéo</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>State</source>
        <translation>État</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Utilisateur</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Remaining time</source>
        <translation>Temps restant</translation>
    </message>
    <message>
        <source>Shutdown</source>
        <translation>Arrêt</translation>
    </message>
    <message>
        <source>All transfers</source>
        <translation>Tous les transferts</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>If you delete the transfer, you will not be able to resume it.&lt;br&gt;Are you sure that you want to delete &lt;b&gt;%1&lt;/b&gt; ?</source>
        <translation>Si vous supprimez le transfert, vous ne pourrez pas le reprendre.&lt;br&gt;Voulez-vous vraiment supprimer &lt;b&gt;%1&lt;/b&gt; ?</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>If you delete those %1 transfers, you will not be able to resume them.&lt;br&gt;Are you sure that you want to delete them ?</source>
        <translation>Si vous supprimez ces %1 transferts, vous ne pourrez pas les reprendre.&lt;br&gt;Voulez-vous vraiment les supprimer ?</translation>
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
        <translation>aujourd&apos;hui</translation>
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
        <source>%2 (%1 years)</source>
        <translation>%2 (%1 ans)</translation>
    </message>
    <message>
        <source>always</source>
        <comment>used to describe a user without a valid date for his/her creation. I assume he/she has always been a ${PRODUCTNAME} user ;-)</comment>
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
        <translation>M&apos;invite dans son réseau depuis %1</translation>
    </message>
    <message>
        <source>Banned from my network</source>
        <translation>Banni de mon réseau</translation>
    </message>
    <message>
        <source>Type of user not found</source>
        <translation>Type d&apos;utilisateur introuvable</translation>
    </message>
    <message>
        <source>Unknown user type</source>
        <translation>Type d&apos;utilisateur inconnu</translation>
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
        <translation>Utilisateur qui m&apos;invite</translation>
    </message>
    <message>
        <source>Banned user</source>
        <translation>Utilisateur banni</translation>
    </message>
    <message>
        <source>You don&apos;t have any invitation to answer</source>
        <translation>Vous n&apos;avez aucune invitation à laquelle répondre</translation>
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
    <message>
        <source>system</source>
        <translation>fr</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Translator</source>
        <translation>X</translation>
    </message>
</context>
<context>
    <name>KUser</name>
    <message>
        <source>This surname is already used for another user</source>
        <translation>Ce surnom est déjà utilisé pour un autre utilisateur</translation>
    </message>
    <message>
        <source>Surname can&apos;t exceed 32 characters.</source>
        <translation>Le surnom ne peut pas dépasser 32 caractères.</translation>
    </message>
    <message>
        <source>Following characters are forbidden: %1</source>
        <translation>Les caractères suivants sont interdits : %1</translation>
    </message>
</context>
<context>
    <name>KUserAccepted</name>
    <message>
        <source>Unconnected</source>
        <translation>Non connecté</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion...</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion...</translation>
    </message>
    <message>
        <source>Last connection %1</source>
        <translation>Dernière connexion %1</translation>
    </message>
    <message>
        <source>Never seen connected</source>
        <translation>Jamais vu connecté</translation>
    </message>
</context>
<context>
    <name>KUserInvited</name>
    <message>
        <source>Invited on %1</source>
        <translation>Invité le %1</translation>
    </message>
</context>
<context>
    <name>KUserMe</name>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
</context>
<context>
    <name>KUserModel</name>
    <message>
        <source>Your user</source>
        <translation>Votre utilisateur</translation>
    </message>
    <message>
        <source>User into your network</source>
        <translation>Utilisateur de votre réseau</translation>
    </message>
    <message>
        <source>User who invites you</source>
        <translation>Utilisateur qui vous invite</translation>
    </message>
    <message>
        <source>User you have blocked</source>
        <translation>Utilisateur que vous avez bloqué</translation>
    </message>
    <message>
        <source>User who has refused you</source>
        <translation>Utilisateur qui vous a refusé</translation>
    </message>
    <message>
        <source>User you have invited</source>
        <translation>Utilisateur que vous avez invité</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Last connection</source>
        <translation>Dernière connexion</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
</context>
<context>
    <name>KUserBlog</name>
    <message>
        <source>No posts</source>
        <translation>Aucun billet</translation>
    </message>
</context>
<context>
    <name>KUserMore</name>
    <message>
        <source>Available</source>
        <translation>Disponible</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Absent</translation>
    </message>
</context>
<context>
    <name>KUserSetModel</name>
    <message>
        <source>Shared folders from %1</source>
        <translation>Dossiers partagés de %1</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Utilisateur</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Dossiers</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
</context>
<context>
    <name>KUserShare</name>
    <message>
        <source>New folder</source>
        <translation>Nouveau dossier</translation>
    </message>
</context>
<context>
    <name>KViewDelegate</name>
    <message>
        <source>Invalid name</source>
        <translation>Nom invalide</translation>
    </message>
</context>
<context>
    <name>WAnswerInvitations</name>
    <message>
        <source>Message (Optional)</source>
        <translation>Message (facultatif)</translation>
    </message>
    <message>
        <source>Destination group</source>
        <translation>Groupe de destination</translation>
    </message>
    <message>
        <source>Block users</source>
        <translation>Bloquer les utilisateurs</translation>
    </message>
    <message>
        <source>Block user</source>
        <translation>Bloquer l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Accept invitations</source>
        <translation>Accepter les invitations</translation>
    </message>
    <message>
        <source>Accept invitation</source>
        <translation>Accepter l&apos;invitation</translation>
    </message>
    <message>
        <source>Refuse invitations</source>
        <translation>Refuser les invitations</translation>
    </message>
    <message>
        <source>Refuse invitation</source>
        <translation>Refuser l&apos;invitation</translation>
    </message>
    <message>
        <source>Join a message to your answer</source>
        <translation>Joignez un message à votre réponse</translation>
    </message>
    <message>
        <source>Sending answers</source>
        <translation>Envoi des réponses</translation>
    </message>
    <message>
        <source>Sending answer</source>
        <translation>Envoi de la réponse</translation>
    </message>
    <message>
        <source>You have reached your user limit. You cannot have any more user.</source>
        <translation>Vous avez atteint votre limite d&apos;utilisateurs. Vous ne pouvez plus en avoir d&apos;autres.</translation>
    </message>
    <message>
        <source>This user has reached his/her user limit. He/She cannot have any more user.</source>
        <translation>Cet utilisateur a atteint sa limite d&apos;utilisateurs. Il ou elle ne peut plus en avoir d&apos;autres.</translation>
    </message>
    <message>
        <source>At least one user has reached his/her user limit. He/She cannot have any more user.</source>
        <translation>Au moins un utilisateur a atteint sa limite d&apos;utilisateurs. Il ou elle ne peut plus en avoir d&apos;autres.</translation>
    </message>
</context>
<context>
    <name>WAvatar</name>
    <message>
        <source>Drop a picture</source>
        <translation>Déposez une image</translation>
    </message>
    <message>
        <source>Cannot update the avatar</source>
        <translation>Impossible de mettre à jour l&apos;avatar</translation>
    </message>
    <message>
        <source>Modify my avatar</source>
        <translation>Modifier mon avatar</translation>
    </message>
</context>
<context>
    <name>WBlogView</name>
    <message>
        <source>Home</source>
        <translation>Accueil</translation>
    </message>
    <message>
        <source>Add comment</source>
        <translation>Ajouter un commentaire</translation>
    </message>
</context>
<context>
    <name>WChangePasswd</name>
    <message>
        <source>Current password</source>
        <translation>Mot de passe actuel</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Nouveau mot de passe</translation>
    </message>
    <message>
        <source>Confirm the new password</source>
        <translation>Confirmez le nouveau mot de passe</translation>
    </message>
    <message>
        <source>Password</source>
        <comment>title of the dialog box</comment>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Modify your password</source>
        <comment>subtitle of the dialog box</comment>
        <translation>Modifiez votre mot de passe</translation>
    </message>
    <message>
        <source>Empty field</source>
        <translation>Champ vide</translation>
    </message>
    <message>
        <source>You must fill that field to change your password</source>
        <translation>Vous devez remplir ce champ pour changer votre mot de passe</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Mot de passe invalide</translation>
    </message>
    <message>
        <source>The password confirmation is different.</source>
        <translation>La confirmation du mot de passe est différente.</translation>
    </message>
    <message>
        <source>Updating password...</source>
        <translation>Mise à jour du mot de passe...</translation>
    </message>
    <message>
        <source>The password you specified doesn&apos;t match.</source>
        <translation>Le mot de passe indiqué ne correspond pas.</translation>
    </message>
    <message>
        <source>Your password has been successfully changed</source>
        <translation>Votre mot de passe a bien été changé</translation>
    </message>
    <message>
        <source>The password must have between 6 and 16 characters. It can only has latin characters, figures or the following characters: .-*_</source>
        <translation>Le mot de passe doit avoir entre 6 et 16 caractères. Il ne peut contenir que des lettres latines, des chiffres ou les caractères suivants : .-*_</translation>
    </message>
</context>
<context>
    <name>WChangeValidationEmail</name>
    <message>
        <source>Your password</source>
        <translation>Votre mot de passe</translation>
    </message>
    <message>
        <source>New email address</source>
        <translation>Nouvelle adresse e-mail</translation>
    </message>
    <message>
        <source>A new validation email for the username %1 will be sent. You will have to read it for validating the new email address.</source>
        <translation>Un nouvel e-mail de validation pour l&apos;utilisateur %1 va être envoyé. Vous devrez le lire pour valider la nouvelle adresse e-mail.</translation>
    </message>
    <message>
        <source>If you prefer to contact us...</source>
        <translation>Si vous préférez nous contacter...</translation>
    </message>
    <message>
        <source>Validation email</source>
        <translation>E-mail de validation</translation>
    </message>
    <message>
        <source>Enter your password and the new email</source>
        <translation>Entrez votre mot de passe et la nouvelle adresse e-mail</translation>
    </message>
    <message>
        <source>Updating email address...</source>
        <translation>Mise à jour de l&apos;adresse e-mail...</translation>
    </message>
    <message>
        <source>Validation email just sent to you. You should receive it soon.</source>
        <translation>L&apos;e-mail de validation vient de vous être envoyé. Vous devriez le recevoir bientôt.</translation>
    </message>
</context>
<context>
    <name>WChooseSharedFolders</name>
    <message>
        <source>All shared folders</source>
        <translation>Tous les dossiers partagés</translation>
    </message>
</context>
<context>
    <name>WCloseNetwork</name>
    <message>
        <source>Disconnection</source>
        <translation>Déconnexion</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion...</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
</context>
<context>
    <name>WColorButton</name>
    <message>
        <source>Text color (%1)</source>
        <translation>Couleur du texte (%1)</translation>
    </message>
</context>
<context>
    <name>WCommentEdit</name>
    <message>
        <source>Edit comment</source>
        <translation>Modifier le commentaire</translation>
    </message>
    <message>
        <source>New comment</source>
        <translation>Nouveau commentaire</translation>
    </message>
    <message>
        <source>Indicate text for this comment</source>
        <translation>Indiquez le texte de ce commentaire</translation>
    </message>
</context>
<context>
    <name>WCountDown</name>
    <message>
        <source>Computer Shutdown</source>
        <translation>Arrêt de l&apos;ordinateur</translation>
    </message>
    <message>
        <source>Shutdown of the computer planned</source>
        <translation>Arrêt de l&apos;ordinateur prévu</translation>
    </message>
    <message numerus="yes">
        <source>Your computer will shut down in %n seconds</source>
        <translation>
            <numerusform>Votre ordinateur s&apos;arrêtera dans %n seconde</numerusform>
            <numerusform>Votre ordinateur s&apos;arrêtera dans %n secondes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WCreateDownloads</name>
    <message>
        <source>Directories request</source>
        <translation>Demande des dossiers</translation>
    </message>
    <message>
        <source>No files</source>
        <translation>Aucun fichier</translation>
    </message>
    <message>
        <source>Requesting directories...</source>
        <translation>Demande des dossiers...</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n fichier</numerusform>
            <numerusform>%n fichiers</numerusform>
        </translation>
    </message>
    <message>
        <source>Creating downloads...</source>
        <translation>Création des téléchargements...</translation>
    </message>
    <message>
        <source>Downloads created</source>
        <translation>Téléchargements créés</translation>
    </message>
</context>
<context>
    <name>WCreateUser</name>
    <message>
        <source>Send me the last news of ${PRODUCTNAME}</source>
        <translation>M&apos;envoyer les dernières nouvelles de ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>Consult our privacy statement</source>
        <translation>Consulter notre politique de confidentialité</translation>
    </message>
    <message>
        <source>If you already have a user name, please sign in instead</source>
        <translation>Si vous avez déjà un nom d&apos;utilisateur, connectez-vous plutôt</translation>
    </message>
    <message>
        <source>Choose your username</source>
        <translation>Choisissez votre nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Choose your password</source>
        <translation>Choisissez votre mot de passe</translation>
    </message>
    <message>
        <source>Confirm your password</source>
        <translation>Confirmez votre mot de passe</translation>
    </message>
    <message>
        <source>Enter your email address</source>
        <translation>Entrez votre adresse e-mail</translation>
    </message>
    <message>
        <source>Confirm email address</source>
        <translation>Confirmez l&apos;adresse e-mail</translation>
    </message>
    <message>
        <source>User creation</source>
        <translation>Création d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Create a new user</source>
        <translation>Créer un nouvel utilisateur</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Mot de passe invalide</translation>
    </message>
    <message>
        <source>The password and the password confirmation are different.</source>
        <translation>Le mot de passe et sa confirmation sont différents.</translation>
    </message>
    <message>
        <source>Invalid email address</source>
        <translation>Adresse e-mail invalide</translation>
    </message>
    <message>
        <source>The email address must have the following format : &apos;x@y.z&apos; and contain at most 64 characters.</source>
        <translation>L&apos;adresse e-mail doit avoir la forme « x@y.z » et contenir au plus 64 caractères.</translation>
    </message>
    <message>
        <source>The email and the email confirmation are different.</source>
        <translation>L&apos;adresse e-mail et sa confirmation sont différentes.</translation>
    </message>
    <message>
        <source>Creating user...</source>
        <translation>Création de l&apos;utilisateur...</translation>
    </message>
    <message>
        <source>Congratulations ! Your user is now created.</source>
        <translation>Félicitations ! Votre utilisateur est créé.</translation>
    </message>
    <message>
        <source>You should receive an email in a few minutes.</source>
        <translation>Vous devriez recevoir un e-mail dans quelques minutes.</translation>
    </message>
    <message>
        <source>Invalid user</source>
        <translation>Utilisateur invalide</translation>
    </message>
    <message>
        <source>The user name must have between 6 and 16 characters. It can only has latin characters, figures or the following characters: .-*_</source>
        <translation>Le nom d&apos;utilisateur doit avoir entre 6 et 16 caractères. Il ne peut contenir que des lettres latines, des chiffres ou les caractères suivants : .-*_</translation>
    </message>
    <message>
        <source>The password must have between 6 and 16 characters. It can only has latin characters, figures or the following characters: .-*_</source>
        <translation>Le mot de passe doit avoir entre 6 et 16 caractères. Il ne peut contenir que des lettres latines, des chiffres ou les caractères suivants : .-*_</translation>
    </message>
</context>
<context>
    <name>WDialog</name>
    <message>
        <source>Please wait</source>
        <translation>Veuillez patienter</translation>
    </message>
</context>
<context>
    <name>WEditNotifications</name>
    <message>
        <source>User invites you</source>
        <translation>Un utilisateur vous invite</translation>
    </message>
    <message>
        <source>You will be notified when a user sends you an invitation on ${PRODUCTNAME}</source>
        <translation>Vous serez prévenu quand un utilisateur vous enverra une invitation sur ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>User has accepted your invitation</source>
        <translation>Un utilisateur a accepté votre invitation</translation>
    </message>
    <message>
        <source>You will be notified when someone accepts your invitation</source>
        <translation>Vous serez prévenu quand quelqu&apos;un acceptera votre invitation</translation>
    </message>
    <message>
        <source>You have received an offline message</source>
        <translation>Vous avez reçu un message hors ligne</translation>
    </message>
    <message>
        <source>You will be notified when someone sends you an offline message</source>
        <translation>Vous serez prévenu quand quelqu&apos;un vous enverra un message hors ligne</translation>
    </message>
    <message>
        <source>You can be notified for some events from outside of ${PRODUCTNAME}</source>
        <translation>Vous pouvez être prévenu de certains événements en dehors de ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>You will be notified by email</source>
        <translation>Vous serez prévenu par e-mail</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Événements</translation>
    </message>
    <message>
        <source>Notification by email</source>
        <translation>Notification par e-mail</translation>
    </message>
</context>
<context>
    <name>WError</name>
    <message>
        <source>Invalid user</source>
        <translation>Utilisateur invalide</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Mot de passe invalide</translation>
    </message>
    <message>
        <source>Invalid emails</source>
        <translation>Adresses e-mail invalides</translation>
    </message>
    <message>
        <source>Invalid name</source>
        <translation>Nom invalide</translation>
    </message>
    <message>
        <source>Invalid community</source>
        <translation>Communauté invalide</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>The TCP port is already used by another application</source>
        <translation>Le port TCP est déjà utilisé par une autre application</translation>
    </message>
    <message>
        <source>The servers did not respond</source>
        <translation>Les serveurs n&apos;ont pas répondu</translation>
    </message>
    <message>
        <source>You need last version</source>
        <translation>Vous avez besoin de la dernière version</translation>
    </message>
    <message>
        <source>You are not available from Internet</source>
        <translation>Vous n&apos;êtes pas joignable depuis Internet</translation>
    </message>
    <message>
        <source>You are not available from outside and cannot use Pathmere</source>
        <translation>Vous n&apos;êtes pas joignable de l&apos;extérieur et ne pouvez pas utiliser Pathmere</translation>
    </message>
    <message>
        <source>This username doesn&apos;t exist</source>
        <translation>Ce nom d&apos;utilisateur n&apos;existe pas</translation>
    </message>
    <message>
        <source>User suspended</source>
        <translation>Utilisateur suspendu</translation>
    </message>
    <message>
        <source>The password is wrong</source>
        <translation>Le mot de passe est incorrect</translation>
    </message>
    <message>
        <source>The address %1 has not been validated.&lt;br&gt;&lt;br&gt;Do you want to change this email address ?</source>
        <translation>L&apos;adresse %1 n&apos;a pas été validée.&lt;br&gt;&lt;br&gt;Voulez-vous changer cette adresse e-mail ?</translation>
    </message>
    <message>
        <source>User has no email. You must contact us for retrieving password</source>
        <translation>L&apos;utilisateur n&apos;a pas d&apos;adresse e-mail. Vous devez nous contacter pour retrouver votre mot de passe</translation>
    </message>
    <message>
        <source>You cannot create more communities</source>
        <translation>Vous ne pouvez pas créer plus de communautés</translation>
    </message>
    <message>
        <source>You cannot have more users</source>
        <translation>Vous ne pouvez pas avoir plus d&apos;utilisateurs</translation>
    </message>
    <message>
        <source>Too many emails</source>
        <translation>Trop d&apos;adresses e-mail</translation>
    </message>
    <message>
        <source>Avatar is too large</source>
        <translation>L&apos;avatar est trop grand</translation>
    </message>
    <message>
        <source>This name is already used</source>
        <translation>Ce nom est déjà utilisé</translation>
    </message>
    <message>
        <source>This community doesn&apos;t exist</source>
        <translation>Cette communauté n&apos;existe pas</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>Signed out</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>The TCP port %1 is already used by another application. Choose another port in Options, page Network, &quot;Manual port&quot;.</source>
        <translation>Le port TCP %1 est déjà utilisé par une autre application. Choisissez un autre port dans Options, page Réseau, « Port manuel ».</translation>
    </message>
    <message>
        <source>You have been signed out: your account was signed in from another place, or the server ended your session. Sign in again to go on here.</source>
        <translation>Vous avez été déconnecté : votre compte s'est connecté depuis un autre endroit, ou le serveur a mis fin à votre session. Reconnectez-vous pour continuer ici.</translation>
    </message>
</context>
<context>
    <name>WFolders</name>
    <message>
        <source>Search files</source>
        <translation>Rechercher des fichiers</translation>
    </message>
    <message>
        <source>Invalid filter</source>
        <translation>Filtre invalide</translation>
    </message>
    <message>
        <source>Filters cannot contain the following characters: \/:&quot;&lt;&gt;|</source>
        <translation>Les filtres ne peuvent pas contenir les caractères suivants : \/:&quot;&lt;&gt;|</translation>
    </message>
</context>
<context>
    <name>WGeneralOptions</name>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Launch ${PRODUCTNAME} at startup</source>
        <translation>Lancer ${PRODUCTNAME} au démarrage</translation>
    </message>
    <message>
        <source>Select the language:</source>
        <translation>Choisissez la langue :</translation>
    </message>
    <message>
        <source>For ${PRODUCTNAME} to take your new settings into account, you have to quit and start it again</source>
        <translation>Pour que ${PRODUCTNAME} prenne en compte vos nouveaux paramètres, vous devez le quitter et le relancer</translation>
    </message>
    <message>
        <source>General</source>
        <comment>Title of the option</comment>
        <translation>Général</translation>
    </message>
    <message>
        <source>Modify your general settings</source>
        <translation>Modifier vos paramètres généraux</translation>
    </message>
</context>
<context>
    <name>WGroupBox</name>
    <message>
        <source>Visible to: Nobody</source>
        <translation>Visible par : personne</translation>
    </message>
    <message>
        <source>Visible to: My users</source>
        <translation>Visible par : mes contacts</translation>
    </message>
    <message>
        <source>Visible to: All</source>
        <translation>Visible par : tous</translation>
    </message>
</context>
<context>
    <name>WGroupEdit</name>
    <message>
        <source>community</source>
        <translation>communauté</translation>
    </message>
    <message>
        <source>category</source>
        <translation>catégorie</translation>
    </message>
    <message>
        <source>Community name:</source>
        <translation>Nom de la communauté :</translation>
    </message>
    <message>
        <source>Category name:</source>
        <translation>Nom de la catégorie :</translation>
    </message>
    <message>
        <source>Private community</source>
        <translation>Communauté privée</translation>
    </message>
    <message>
        <source>A community lets your contacts share files together: whoever joins it can share with all of its members.&lt;br&gt;&lt;br&gt;Its members trust you, its creator, to choose whom they share with: a member you remove loses all his contacts within the community.&lt;br&gt;&lt;br&gt;For example, when Nadia and Tomas both join your community &quot;Hikers&quot;, they can chat and share files as if they had invited each other.</source>
        <translation>Une communauté permet à vos contacts de partager des fichiers ensemble : quiconque la rejoint peut partager avec tous ses membres.&lt;br&gt;&lt;br&gt;Ses membres vous font confiance, en tant que créateur, pour choisir avec qui ils partagent : un membre que vous retirez perd tous ses contacts au sein de la communauté.&lt;br&gt;&lt;br&gt;Par exemple, quand Nadia et Tomas rejoignent tous deux votre communauté « Randonneurs », ils peuvent discuter et partager des fichiers comme s&apos;ils s&apos;étaient invités l&apos;un l&apos;autre.</translation>
    </message>
    <message>
        <source>Private communities cannot receive invitations of people who don&apos;t know their exact names.</source>
        <translation>Les communautés privées ne peuvent pas recevoir d&apos;invitations de personnes qui ne connaissent pas leur nom exact.</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Invitation pass:</source>
        <translation>Mot de passe d&apos;invitation :</translation>
    </message>
    <message>
        <source>If you add an invitation pass, you will automatically accept invitations which include this text.&lt;br&gt;&lt;br&gt;For example: If you choose &lt;b&gt;welcome&lt;/b&gt; as the invitation pass, when you receive an invitation with the text &lt;b&gt;welcome&lt;/b&gt;, ${PRODUCTNAME} will automatically accept this invitation and put it in your %1.</source>
        <translation>Si vous ajoutez un mot de passe d&apos;invitation, vous accepterez automatiquement les invitations qui contiennent ce texte.&lt;br&gt;&lt;br&gt;Par exemple : si vous choisissez &lt;b&gt;bienvenue&lt;/b&gt; comme mot de passe d&apos;invitation, quand vous recevrez une invitation contenant le texte &lt;b&gt;bienvenue&lt;/b&gt;, ${PRODUCTNAME} acceptera automatiquement cette invitation et la placera dans votre %1.</translation>
    </message>
    <message>
        <source>Invitations</source>
        <translation>Invitations</translation>
    </message>
    <message>
        <source>You can add information about your community. It will be easier for people to find your community if you add tags and a description.</source>
        <translation>Vous pouvez ajouter des informations sur votre communauté. Elle sera plus facile à trouver si vous ajoutez des mots-clés et une description.</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Mots-clés :</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Description :</translation>
    </message>
    <message>
        <source>Customization</source>
        <translation>Personnalisation</translation>
    </message>
    <message>
        <source>Community: %1</source>
        <translation>Communauté : %1</translation>
    </message>
    <message>
        <source>Category: %1</source>
        <translation>Catégorie : %1</translation>
    </message>
    <message>
        <source>New %1</source>
        <translation>Nouvelle %1</translation>
    </message>
    <message>
        <source>Describe your %1</source>
        <translation>Décrivez votre %1</translation>
    </message>
    <message>
        <source>Invalid name</source>
        <translation>Nom invalide</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Mot de passe invalide</translation>
    </message>
    <message>
        <source>Creating community...</source>
        <translation>Création de la communauté...</translation>
    </message>
    <message>
        <source>Creating category...</source>
        <translation>Création de la catégorie...</translation>
    </message>
    <message>
        <source>Updating community...</source>
        <translation>Mise à jour de la communauté...</translation>
    </message>
    <message>
        <source>Updating category...</source>
        <translation>Mise à jour de la catégorie...</translation>
    </message>
</context>
<context>
    <name>WGroupList</name>
    <message>
        <source>All groups</source>
        <translation>Tous les groupes</translation>
    </message>
</context>
<context>
    <name>WGroupProfile</name>
    <message>
        <source>Private information</source>
        <comment>Name of the category in the profile</comment>
        <translation>Informations privées</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>Creation date:</source>
        <translation>Date de création :</translation>
    </message>
    <message>
        <source>User number:</source>
        <translation>Nombre d&apos;utilisateurs :</translation>
    </message>
    <message>
        <source>Has password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>You have asked to join this community.</source>
        <translation>Vous avez demandé à rejoindre cette communauté.</translation>
    </message>
    <message>
        <source>You sent this message with the invitation: &quot;%1&quot;</source>
        <translation>Vous avez envoyé ce message avec l&apos;invitation : « %1 »</translation>
    </message>
    <message>
        <source>This community has refused your invitation.</source>
        <translation>Cette communauté a refusé votre invitation.</translation>
    </message>
    <message>
        <source>There is the following message with the answer: &quot;%1&quot;</source>
        <translation>La réponse contient le message suivant : « %1 »</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>Shared folders for this category</source>
        <translation>Dossiers partagés avec cette catégorie</translation>
    </message>
    <message>
        <source>Shared folders for this community</source>
        <translation>Dossiers partagés avec cette communauté</translation>
    </message>
</context>
<context>
    <name>WInviteUser</name>
    <message>
        <source>User invitation</source>
        <translation>Invitation d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Inviter</translation>
    </message>
</context>
<context>
    <name>WInviteUserEmail</name>
    <message>
        <source>Localized email text</source>
        <translation>Bonjour,&lt;br&gt;&lt;br&gt;${FROM} utilise ${PRODUCTNAME} pour partager des fichiers, discuter et tenir un blog avec ses amis, et aimerait que vous les rejoigniez. ${PRODUCTNAME} est gratuit : installez-le, créez votre compte, et ${FROM} sera aussitôt parmi vos contacts, pour que vous puissiez partager avec ${HIM} tout de suite.&lt;br&gt;&lt;br&gt;Cette invitation a été envoyée à ${EMAIL} à la demande de ${FROM}.</translation>
    </message>
    <message>
        <source>Enter your friends&apos; email addresses (20 addresses maximum, separate each one with a comma), and an optional message.</source>
        <translation>Saisissez les adresses électroniques de vos amis (20 adresses au plus, séparées par des virgules) et un message facultatif.</translation>
    </message>
    <message>
        <source>Your friends&apos; email addresses:</source>
        <translation>Adresses électroniques de vos amis :</translation>
    </message>
    <message>
        <source>Message (Optional):</source>
        <translation>Message (facultatif) :</translation>
    </message>
    <message>
        <source>her</source>
        <translation>elle</translation>
    </message>
    <message>
        <source>him</source>
        <translation>lui</translation>
    </message>
    <message>
        <source>Message from ${FROM}: ${MESSAGE}&lt;br&gt;&lt;br&gt;</source>
        <translation>Message de ${FROM} : ${MESSAGE}&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Subject: </source>
        <translation>Objet : </translation>
    </message>
    <message>
        <source>${FROM} invites you to check out ${PRODUCTNAME}</source>
        <translation>${FROM} vous invite à découvrir ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>email</source>
        <translation>adresse électronique</translation>
    </message>
    <message>
        <source>Sending invitation...</source>
        <translation>Envoi de l&apos;invitation...</translation>
    </message>
    <message>
        <source>Sending invitations...</source>
        <translation>Envoi des invitations...</translation>
    </message>
    <message>
        <source>Invitation sent.</source>
        <translation>Invitation envoyée.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>WInviteUserName</name>
    <message>
        <source>Enter the name of your friend</source>
        <translation>Saisissez le nom de votre ami</translation>
    </message>
    <message>
        <source>Only search users connected during the last 7 days</source>
        <translation>Chercher seulement les utilisateurs connectés ces 7 derniers jours</translation>
    </message>
    <message>
        <source>Only search users using your theme: %1</source>
        <translation>Chercher seulement les utilisateurs de votre thème : %1</translation>
    </message>
    <message>
        <source>Only search users with the same software language: %1</source>
        <translation>Chercher seulement les utilisateurs du logiciel dans la même langue : %1</translation>
    </message>
    <message>
        <source>${PRODUCTNAME} user name:</source>
        <translation>Nom d&apos;utilisateur ${PRODUCTNAME} :</translation>
    </message>
    <message>
        <source>Searching %1...</source>
        <translation>Recherche de %1...</translation>
    </message>
    <message>
        <source>Searching users...</source>
        <translation>Recherche des utilisateurs...</translation>
    </message>
</context>
<context>
    <name>WInviteUserUsers</name>
    <message>
        <source>Select users you want to invite</source>
        <translation>Choisissez les utilisateurs à inviter</translation>
    </message>
    <message>
        <source>Search more users</source>
        <translation>Chercher d&apos;autres utilisateurs</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Nom complet</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Pays</translation>
    </message>
    <message>
        <source>Category:</source>
        <translation>Catégorie :</translation>
    </message>
    <message>
        <source>Community:</source>
        <translation>Communauté :</translation>
    </message>
    <message>
        <source>Category or community:</source>
        <translation>Catégorie ou communauté :</translation>
    </message>
    <message>
        <source>Message (Optional):</source>
        <translation>Message (facultatif) :</translation>
    </message>
    <message>
        <source>1 user found</source>
        <translation>1 utilisateur trouvé</translation>
    </message>
    <message>
        <source>%1 users found</source>
        <translation>%1 utilisateurs trouvés</translation>
    </message>
    <message>
        <source>Result restricted to the first %1 users found.</source>
        <translation>Résultat limité aux %1 premiers utilisateurs trouvés.</translation>
    </message>
    <message>
        <source>This user is already in your contacts</source>
        <translation>Cet utilisateur est déjà dans vos contacts</translation>
    </message>
    <message>
        <source>You have already invited this user</source>
        <translation>Vous avez déjà invité cet utilisateur</translation>
    </message>
    <message>
        <source>This user has already invited you</source>
        <translation>Cet utilisateur vous a déjà invité</translation>
    </message>
    <message>
        <source>Searching more users...</source>
        <translation>Recherche d&apos;autres utilisateurs...</translation>
    </message>
    <message>
        <source>Sending invitation...</source>
        <translation>Envoi de l&apos;invitation...</translation>
    </message>
    <message>
        <source>Sending invitations...</source>
        <translation>Envoi des invitations...</translation>
    </message>
    <message>
        <source>Invitations sent. Answers will generate notifications.</source>
        <translation>Invitations envoyées. Les réponses feront l&apos;objet de notifications.</translation>
    </message>
    <message>
        <source>Invitation has not been sent. Maybe because the user has already invited you.</source>
        <translation>L&apos;invitation n&apos;a pas été envoyée, peut-être parce que l&apos;utilisateur vous a déjà invité.</translation>
    </message>
    <message>
        <source>%1 has accepted your invitation.</source>
        <translation>%1 a accepté votre invitation.</translation>
    </message>
    <message>
        <source>Invitation sent. Answer will generate notification.</source>
        <translation>Invitation envoyée. La réponse fera l&apos;objet d&apos;une notification.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>WInviteUserWelcome</name>
    <message>
        <source>Invitation type</source>
        <translation>Type d&apos;invitation</translation>
    </message>
    <message>
        <source>Send an invitation to a friend who already uses ${PRODUCTNAME}</source>
        <translation>Envoyer une invitation à un ami qui utilise déjà ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>(He/she will receive it in the ${PRODUCTNAME} window)</source>
        <translation>(Il ou elle la recevra dans la fenêtre de ${PRODUCTNAME})</translation>
    </message>
    <message>
        <source>Send an invitation to your friends</source>
        <translation>Envoyer une invitation à vos amis</translation>
    </message>
    <message>
        <source>(He/she will receive an email with instructions on how to download ${PRODUCTNAME} from your webmails or your social networks)</source>
        <translation>(Il ou elle recevra un courriel expliquant comment télécharger ${PRODUCTNAME}, depuis vos messageries en ligne ou vos réseaux sociaux)</translation>
    </message>
    <message>
        <source>Send an invitation by email</source>
        <translation>Envoyer une invitation par courriel</translation>
    </message>
    <message>
        <source>(He/she will receive an email with instructions on how to download ${PRODUCTNAME})</source>
        <translation>(Il ou elle recevra un courriel expliquant comment télécharger ${PRODUCTNAME})</translation>
    </message>
</context>
<context>
    <name>WItemDetails</name>
    <message>
        <source>%1 users selected</source>
        <translation>%1 utilisateurs sélectionnés</translation>
    </message>
    <message>
        <source>%1 elements selected</source>
        <translation>%1 éléments sélectionnés</translation>
    </message>
    <message>
        <source>%1 users</source>
        <translation>%1 utilisateurs</translation>
    </message>
    <message>
        <source>%1 elements</source>
        <translation>%1 éléments</translation>
    </message>
    <message>
        <source>1 user</source>
        <translation>1 utilisateur</translation>
    </message>
    <message>
        <source>1 element</source>
        <translation>1 élément</translation>
    </message>
    <message>
        <source>No users</source>
        <translation>Aucun utilisateur</translation>
    </message>
    <message>
        <source>0 elements</source>
        <translation>0 élément</translation>
    </message>
    <message>
        <source>Total size:</source>
        <translation>Taille totale :</translation>
    </message>
    <message>
        <source>Shutdown computer when completed</source>
        <translation>Éteindre l&apos;ordinateur à la fin</translation>
    </message>
    <message>
        <source>N/A (%1)</source>
        <translation>N/D (%1)</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Utilisateur :</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Vitesse :</translation>
    </message>
    <message>
        <source>Remaining time:</source>
        <translation>Temps restant :</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Description :</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Mots-clés :</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Statut :</translation>
    </message>
    <message>
        <source>Message:</source>
        <translation>Message :</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille :</translation>
    </message>
    <message>
        <source>Dimensions:</source>
        <translation>Dimensions :</translation>
    </message>
    <message>
        <source>Last modified:</source>
        <translation>Dernière modification :</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Emplacement :</translation>
    </message>
    <message>
        <source>Access:</source>
        <translation>Accès :</translation>
    </message>
    <message>
        <source>Quota:</source>
        <translation>Quota :</translation>
    </message>
    <message>
        <source>Groups:</source>
        <translation>Groupes :</translation>
    </message>
</context>
<context>
    <name>WJoinQuorl</name>
    <message>
        <source>Join community</source>
        <translation>Rejoindre une communauté</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Rejoindre</translation>
    </message>
    <message>
        <source>Searching communities...</source>
        <translation>Recherche des communautés...</translation>
    </message>
    <message>
        <source>Searching next communities...</source>
        <translation>Recherche des communautés suivantes...</translation>
    </message>
</context>
<context>
    <name>WJoinQuorlInvite</name>
    <message>
        <source>Enter a message to join the community</source>
        <translation>Saisissez un message pour rejoindre la communauté</translation>
    </message>
    <message>
        <source>Message:</source>
        <translation>Message :</translation>
    </message>
    <message numerus="yes">
        <source>%n user(s)</source>
        <translation>
            <numerusform>%n utilisateur</numerusform>
            <numerusform>%n utilisateurs</numerusform>
        </translation>
    </message>
    <message>
        <source>Created %1</source>
        <translation>Créée %1</translation>
    </message>
    <message>
        <source>Led by %1</source>
        <translation>Animée par %1</translation>
    </message>
    <message>
        <source>No tags</source>
        <translation>Aucun mot-clé</translation>
    </message>
    <message>
        <source>Tags: %1</source>
        <translation>Mots-clés : %1</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Description :</translation>
    </message>
    <message>
        <source>No description</source>
        <translation>Aucune description</translation>
    </message>
    <message>
        <source>Sending invitation...</source>
        <translation>Envoi de l&apos;invitation...</translation>
    </message>
    <message>
        <source>Invitation sent. Answer will generate notification.</source>
        <translation>Invitation envoyée. La réponse fera l&apos;objet d&apos;une notification.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>WJoinQuorlResults</name>
    <message>
        <source>Select the community you want to join</source>
        <translation>Choisissez la communauté à rejoindre</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Leader</source>
        <translation>Responsable</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Utilisateurs</translation>
    </message>
    <message>
        <source>Search more communities</source>
        <translation>Chercher d&apos;autres communautés</translation>
    </message>
    <message>
        <source>Result restricted to the first %1 communities found.</source>
        <translation>Résultat limité aux %1 premières communautés trouvées.</translation>
    </message>
    <message numerus="yes">
        <source>%n communities found</source>
        <translation>
            <numerusform>%n communauté trouvée</numerusform>
            <numerusform>%n communautés trouvées</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WJoinQuorlSearch</name>
    <message>
        <source>Enter the name of the community to search for</source>
        <translation>Saisissez le nom de la communauté à chercher</translation>
    </message>
    <message>
        <source>Search only communities in my language</source>
        <translation>Chercher seulement les communautés dans ma langue</translation>
    </message>
    <message>
        <source>Search only active communities</source>
        <translation>Chercher seulement les communautés actives</translation>
    </message>
    <message>
        <source>Community name:</source>
        <translation>Nom de la communauté :</translation>
    </message>
</context>
<context>
    <name>WLabelMovie</name>
    <message>
        <source>Reset thumbnail to default</source>
        <translation>Remettre l&apos;image par défaut</translation>
    </message>
    <message>
        <source>Paste image</source>
        <translation>Coller l&apos;image</translation>
    </message>
    <message>
        <source>Choose image</source>
        <translation>Choisir une image</translation>
    </message>
    <message>
        <source>Images (%1)</source>
        <translation>Images (%1)</translation>
    </message>
</context>
<context>
    <name>WLineEdit</name>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
</context>
<context>
    <name>WLinkEdit</name>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texte</translation>
    </message>
    <message>
        <source>Add link</source>
        <translation>Ajouter un lien</translation>
    </message>
    <message>
        <source>Enter link address and text to display</source>
        <translation>Saisissez l&apos;adresse du lien et le texte à afficher</translation>
    </message>
</context>
<context>
    <name>WNav</name>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>WNetworkOptions</name>
    <message>
        <source>Network</source>
        <translation>Réseau</translation>
    </message>
    <message>
        <source>Modify your network configuration</source>
        <translation>Modifier votre configuration réseau</translation>
    </message>
    <message>
        <source>Information about your internet connection</source>
        <translation>Informations sur votre connexion internet</translation>
    </message>
    <message>
        <source>Local IP Address: </source>
        <translation>Adresse IP locale : </translation>
    </message>
    <message>
        <source>Router IP Address: </source>
        <translation>Adresse IP du routeur : </translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>DHCP activated: </source>
        <translation>DHCP activé : </translation>
    </message>
    <message>
        <source>UPnP available: </source>
        <translation>UPnP disponible : </translation>
    </message>
    <message>
        <source>Configure the way you want ${PRODUCTNAME} to connect</source>
        <translation>Choisissez comment ${PRODUCTNAME} se connecte</translation>
    </message>
    <message>
        <source>Default port: </source>
        <translation>Port par défaut : </translation>
    </message>
    <message>
        <source>Manual port: </source>
        <translation>Port manuel : </translation>
    </message>
    <message>
        <source>For ${PRODUCTNAME} to take your new settings into account, you have to disconnect and reconnect</source>
        <translation>Pour que ${PRODUCTNAME} prenne en compte vos nouveaux paramètres, vous devez vous déconnecter et vous reconnecter</translation>
    </message>
    <message>
        <source>You are connected through Pathmere.</source>
        <translation>Vous êtes connecté par Pathmere.</translation>
    </message>
    <message>
        <source>You are connected directly.</source>
        <translation>Vous êtes connecté en connexion directe.</translation>
    </message>
    <message>
        <source>Your public IP address is %1.</source>
        <translation>Votre adresse IP publique est %1.</translation>
    </message>
    <message>
        <source>You are using port %1.</source>
        <translation>Vous utilisez le port %1.</translation>
    </message>
    <message>
        <source>Invalid port number</source>
        <translation>Numéro de port invalide</translation>
    </message>
    <message>
        <source>The port number must be between 1025 and 65536</source>
        <translation>Le numéro de port doit être compris entre 1025 et 65536</translation>
    </message>
</context>
<context>
    <name>WNetworkUsers</name>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>Advertising</source>
        <translation>Publicité</translation>
    </message>
    <message>
        <source>Create category</source>
        <translation>Créer une catégorie</translation>
    </message>
    <message>
        <source>Add user</source>
        <translation>Ajouter un utilisateur</translation>
    </message>
    <message>
        <source>Display unconnected users</source>
        <translation>Afficher les utilisateurs non connectés</translation>
    </message>
    <message>
        <source>Display invited users</source>
        <translation>Afficher les utilisateurs invités</translation>
    </message>
    <message>
        <source>Display banned users</source>
        <translation>Afficher les utilisateurs bloqués</translation>
    </message>
    <message>
        <source>Group unconnected users</source>
        <translation>Regrouper les utilisateurs non connectés</translation>
    </message>
    <message>
        <source>Sort by name</source>
        <translation>Trier par nom</translation>
    </message>
    <message>
        <source>Sort by last connection date</source>
        <translation>Trier par date de dernière connexion</translation>
    </message>
    <message>
        <source>Sort by invitation date</source>
        <translation>Trier par date d&apos;invitation</translation>
    </message>
    <message>
        <source>Sort by status</source>
        <translation>Trier par statut</translation>
    </message>
    <message>
        <source>User name format</source>
        <translation>Format du nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Surnom</translation>
    </message>
    <message>
        <source>Surname (user name)</source>
        <translation>Surnom (nom d&apos;utilisateur)</translation>
    </message>
    <message>
        <source>Search user</source>
        <translation>Chercher un contact</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Non disponible</translation>
    </message>
    <message>
        <source>Create community</source>
        <translation>Créer une communauté</translation>
    </message>
    <message>
        <source>Join community</source>
        <translation>Rejoindre une communauté</translation>
    </message>
</context>
<context>
    <name>WNetworkView</name>
    <message>
        <source>Move user into group</source>
        <translation>Déplacer l&apos;utilisateur dans le groupe</translation>
    </message>
    <message>
        <source>Copy user into group</source>
        <translation>Copier l&apos;utilisateur dans le groupe</translation>
    </message>
</context>
<context>
    <name>WNetworkWindow</name>
    <message>
        <source>Private area in the browser</source>
        <translation>Espace privé dans le navigateur</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>My Network</source>
        <translation>Mon réseau</translation>
    </message>
    <message>
        <source>My Shared Folders</source>
        <translation>Mes dossiers partagés</translation>
    </message>
    <message>
        <source>Select a new folder to share</source>
        <translation>Choisir un nouveau dossier à partager</translation>
    </message>
    <message>
        <source>My Transfers</source>
        <translation>Mes transferts</translation>
    </message>
    <message>
        <source>View and manage your current transfers</source>
        <translation>Voir et gérer vos transferts en cours</translation>
    </message>
    <message>
        <source>Search files</source>
        <translation>Rechercher des fichiers</translation>
    </message>
    <message>
        <source>Search files into all your contacts</source>
        <translation>Rechercher des fichiers chez tous vos contacts</translation>
    </message>
    <message>
        <source>My Profile</source>
        <translation>Mon profil</translation>
    </message>
    <message>
        <source>Customize your own profile</source>
        <translation>Personnaliser votre profil</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Inviter</translation>
    </message>
    <message>
        <source>Invite new user to join you</source>
        <translation>Inviter un nouvel utilisateur à vous rejoindre</translation>
    </message>
    <message>
        <source>Contact us</source>
        <translation>Nous contacter</translation>
    </message>
    <message>
        <source>Ask for support from ${PRODUCTNAME}</source>
        <translation>Demander de l&apos;aide au support de ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Outils</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>About ${PRODUCTNAME}</source>
        <translation>À propos de ${PRODUCTNAME}</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>%1 edition</source>
        <comment>text for the branding</comment>
        <translation>Édition %1</translation>
    </message>
    <message>
        <source>miniupnpc license</source>
        <translation>Licence de miniupnpc</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME} lets you share files, chat and blog with the people you know, directly from computer to computer.</source>
        <translation>${FULLPRODUCTNAME} vous permet de partager des fichiers, de discuter et de bloguer avec les personnes que vous connaissez, directement d&apos;ordinateur à ordinateur.</translation>
    </message>
    <message>
        <source>Copyright (c) Orvendal. All rights reserved.</source>
        <translation>Copyright (c) Orvendal. Tous droits réservés.</translation>
    </message>
    <message>
        <source>This program is provided as is, without warranty of any kind. Share only files you have the right to share: you are responsible for what you make available to your contacts.</source>
        <translation>Ce programme est fourni tel quel, sans aucune garantie. Ne partagez que des fichiers que vous avez le droit de partager : vous êtes responsable de ce que vous mettez à la disposition de vos contacts.</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME} uses miniupnpc for UPnP management.</source>
        <translation>${FULLPRODUCTNAME} utilise miniupnpc pour la gestion de l&apos;UPnP.</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME} uses miniupnpc for UPnP management, whose license is described below :</source>
        <translation>${FULLPRODUCTNAME} utilise miniupnpc pour la gestion de l&apos;UPnP, dont la licence figure ci-dessous :</translation>
    </message>
</context>
<context>
    <name>WNews</name>
    <message>
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Non disponible</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Suivant</translation>
    </message>
</context>
<context>
    <name>WObjectPage</name>
    <message>
        <source>News</source>
        <translation>Actualités</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Utilisateurs</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Dossiers</translation>
    </message>
    <message>
        <source>Transfers</source>
        <translation>Transferts</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Discussion</translation>
    </message>
    <message>
        <source>Blog</source>
        <translation>Blog</translation>
    </message>
</context>
<context>
    <name>WOpenFailed</name>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>No program could open this file or folder. Copy its path to open it yourself:</source>
        <translation>Aucun programme n&apos;a pu ouvrir ce fichier ou ce dossier. Copiez son chemin pour l&apos;ouvrir vous-même :</translation>
    </message>
    <message>
        <source>No program could open this address. Copy it to open it in your web browser:</source>
        <translation>Aucun programme n&apos;a pu ouvrir cette adresse. Copiez-la pour l&apos;ouvrir dans votre navigateur :</translation>
    </message>
    <message>
        <source>Cannot open the file or folder</source>
        <translation>Impossible d&apos;ouvrir le fichier ou le dossier</translation>
    </message>
    <message>
        <source>Cannot open the address</source>
        <translation>Impossible d&apos;ouvrir l&apos;adresse</translation>
    </message>
    <message>
        <source>No program answered</source>
        <translation>Aucun programme n&apos;a répondu</translation>
    </message>
</context>
<context>
    <name>WOpenNetwork</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Create new user...</source>
        <translation>Créer un utilisateur...</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Save password</source>
        <translation>Enregistrer le mot de passe</translation>
    </message>
    <message>
        <source>Retrieve password...</source>
        <translation>Retrouver le mot de passe...</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>Entrez votre nom d&apos;utilisateur et votre mot de passe</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>The saved password could not be moved to the system keychain and is no longer kept.</source>
        <translation>Le mot de passe enregistré n&apos;a pas pu être déplacé dans le trousseau du système et n&apos;est plus conservé.</translation>
    </message>
    <message>
        <source>The saved password could not be read: no system keychain answered.</source>
        <translation>Le mot de passe enregistré n&apos;a pas pu être lu : aucun trousseau du système n&apos;a répondu.</translation>
    </message>
    <message>
        <source>The password was not saved: no system keychain answered.</source>
        <translation>Le mot de passe n&apos;a pas été enregistré : aucun trousseau du système n&apos;a répondu.</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Annulation...</translation>
    </message>
    <message>
        <source>Reading shared folders...</source>
        <translation>Lecture des dossiers partagés...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion...</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion...</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
</context>
<context>
    <name>WOptionContainer</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
</context>
<context>
    <name>WOverwrite</name>
    <message>
        <source>Apply this choice for the next conflicts</source>
        <translation>Appliquer ce choix aux conflits suivants</translation>
    </message>
    <message>
        <source>Do you want to overwrite this element</source>
        <translation>Voulez-vous remplacer cet élément</translation>
    </message>
    <message>
        <source>by this one ?</source>
        <translation>par celui-ci ?</translation>
    </message>
    <message>
        <source>Cancel all</source>
        <translation>Tout annuler</translation>
    </message>
    <message>
        <source>Overwrite confirmation</source>
        <translation>Confirmation du remplacement</translation>
    </message>
    <message>
        <source>The download folder already contains this element</source>
        <translation>Le dossier de téléchargement contient déjà cet élément</translation>
    </message>
</context>
<context>
    <name>WPageTitle</name>
    <message>
        <source> (Deleted)</source>
        <translation> (Supprimé)</translation>
    </message>
</context>
<context>
    <name>WProfile</name>
    <message>
        <source>Please select a user</source>
        <translation>Veuillez choisir un utilisateur</translation>
    </message>
</context>
<context>
    <name>WProgressTraffics</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Pausing transfers...</source>
        <translation>Mise en pause des transferts...</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reprise</translation>
    </message>
    <message>
        <source>Resuming transfers...</source>
        <translation>Reprise des transferts...</translation>
    </message>
    <message>
        <source>Deletion</source>
        <translation>Suppression</translation>
    </message>
    <message>
        <source>Deleting transfers...</source>
        <translation>Suppression des transferts...</translation>
    </message>
</context>
<context>
    <name>WQuestion</name>
    <message>
        <source>Are you sure ?</source>
        <translation>Êtes-vous sûr ?</translation>
    </message>
    <message>
        <source>Please confirm</source>
        <translation>Veuillez confirmer</translation>
    </message>
</context>
<context>
    <name>WRequestPassword</name>
    <message>
        <source>The password you have entered for %1 is wrong. Please fix it.</source>
        <translation>Le mot de passe saisi pour %1 est incorrect. Veuillez le corriger.</translation>
    </message>
    <message>
        <source>%1 is protected by password. You must know it.</source>
        <translation>%1 est protégé par un mot de passe. Vous devez le connaître.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Save password</source>
        <translation>Enregistrer le mot de passe</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Authentification</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Saisir le mot de passe</translation>
    </message>
</context>
<context>
    <name>WRetrievePassword</name>
    <message>
        <source>Your password will be sent to your email address</source>
        <translation>Votre mot de passe sera envoyé à votre adresse e-mail</translation>
    </message>
    <message>
        <source>Warning: You can retrieve your password only if you provided a valid email address when you registered</source>
        <translation>Attention : vous ne pouvez retrouver votre mot de passe que si vous avez donné une adresse e-mail valide lors de votre inscription</translation>
    </message>
    <message>
        <source>If you prefer to contact us...</source>
        <translation>Si vous préférez nous contacter...</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Enter your username</source>
        <translation>Entrez votre nom d&apos;utilisateur</translation>
    </message>
    <message>
        <source>Retrieving your password...</source>
        <translation>Récupération de votre mot de passe...</translation>
    </message>
    <message>
        <source>Your password just sent to your email address, you should receive it soon (An average of 5 minutes).</source>
        <translation>Votre mot de passe vient d&apos;être envoyé à votre adresse e-mail, vous devriez le recevoir bientôt (5 minutes en moyenne).</translation>
    </message>
</context>
<context>
    <name>WSharePrompts</name>
    <message>
        <source>Choose files to upload in %1</source>
        <translation>Choisissez les fichiers à envoyer dans %1</translation>
    </message>
</context>
<context>
    <name>WSharedCustomize</name>
    <message>
        <source>Drop thumbnail or click here</source>
        <translation>Déposez une vignette ou cliquez ici</translation>
    </message>
    <message>
        <source>Thumbnail edition is only possible for one element</source>
        <translation>La vignette ne se modifie que pour un seul élément</translation>
    </message>
    <message>
        <source>You can customize appearance of this element:</source>
        <translation>Vous pouvez personnaliser l&apos;apparence de cet élément :</translation>
    </message>
    <message>
        <source>You can customize appearance of these elements:</source>
        <translation>Vous pouvez personnaliser l&apos;apparence de ces éléments :</translation>
    </message>
    <message>
        <source>Rating:</source>
        <translation>Note :</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Mots-clés :</translation>
    </message>
    <message>
        <source>Comments:</source>
        <translation>Commentaires :</translation>
    </message>
</context>
<context>
    <name>WSharedFolderEdit</name>
    <message>
        <source>Choose path for the new shared folder</source>
        <translation>Choisissez le chemin du nouveau dossier partagé</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>Drives are not allowed as shared folder</source>
        <translation>Les lecteurs ne sont pas autorisés comme dossier partagé</translation>
    </message>
    <message>
        <source>This system folder is not allowed as shared folder</source>
        <translation>Ce dossier système n&apos;est pas autorisé comme dossier partagé</translation>
    </message>
    <message>
        <source>This folder is often used to store personal or sensitive data.&lt;br&gt;Are you sure you want to share it ?</source>
        <translation>Ce dossier sert souvent à stocker des données personnelles ou sensibles.&lt;br&gt;Êtes-vous sûr de vouloir le partager ?</translation>
    </message>
    <message>
        <source>My shared folder</source>
        <translation>Mon dossier partagé</translation>
    </message>
    <message>
        <source>Choose a name for this shared folder:</source>
        <translation>Choisissez un nom pour ce dossier partagé :</translation>
    </message>
    <message>
        <source>Warning about the risks of inadvertent sharing of personal or sensitive data</source>
        <translation>Attention aux risques de partager par mégarde des données personnelles ou sensibles</translation>
    </message>
    <message>
        <source>Choose subfolders:</source>
        <translation>Choisissez les sous-dossiers :</translation>
    </message>
    <message>
        <source>Enable recursive sharing</source>
        <translation>Activer le partage récursif</translation>
    </message>
    <message>
        <source>You can exclude some subfolders if you want:</source>
        <translation>Vous pouvez exclure certains sous-dossiers si vous le souhaitez :</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Customize</source>
        <translation>Personnaliser</translation>
    </message>
    <message>
        <source>Choose what users can do in this shared folder:</source>
        <translation>Choisissez ce que les utilisateurs peuvent faire dans ce dossier partagé :</translation>
    </message>
    <message>
        <source>Contents only visible</source>
        <translation>Contenu seulement visible</translation>
    </message>
    <message>
        <source>Users can download files</source>
        <translation>Les utilisateurs peuvent télécharger des fichiers</translation>
    </message>
    <message>
        <source>Users can download and upload files</source>
        <translation>Les utilisateurs peuvent télécharger et envoyer des fichiers</translation>
    </message>
    <message>
        <source>Users have full control</source>
        <translation>Les utilisateurs ont le contrôle total</translation>
    </message>
    <message>
        <source>Warning about the potential for harm, as a user&apos;s files could be altered to contain malicious code</source>
        <translation>Attention au risque de dommages : les fichiers d&apos;un utilisateur pourraient être modifiés pour contenir du code malveillant</translation>
    </message>
    <message>
        <source>If users can write into this shared folder, you can limit size</source>
        <translation>Si les utilisateurs peuvent écrire dans ce dossier partagé, vous pouvez en limiter la taille</translation>
    </message>
    <message>
        <source>Limit write size:</source>
        <translation>Limiter la taille d&apos;écriture :</translation>
    </message>
    <message>
        <source> GB</source>
        <translation> Go</translation>
    </message>
    <message>
        <source>You can protect this shared folder with a password</source>
        <translation>Vous pouvez protéger ce dossier partagé par un mot de passe</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Accès</translation>
    </message>
    <message>
        <source>By default, all groups can access your shared folder.&lt;br&gt;You can specify which groups have access:</source>
        <translation>Par défaut, tous les groupes ont accès à votre dossier partagé.&lt;br&gt;Vous pouvez indiquer quels groupes y ont accès :</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groupes</translation>
    </message>
    <message>
        <source>This folder can be available from your private online area</source>
        <translation>Ce dossier peut être disponible depuis votre espace privé en ligne</translation>
    </message>
    <message>
        <source>Available from private online area</source>
        <translation>Disponible depuis l&apos;espace privé en ligne</translation>
    </message>
    <message>
        <source>Private area</source>
        <translation>Espace privé</translation>
    </message>
    <message>
        <source>Edit preferences about this shared folder</source>
        <translation>Modifier les préférences de ce dossier partagé</translation>
    </message>
    <message>
        <source>Shared folder: %1</source>
        <translation>Dossier partagé : %1</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Source :</translation>
    </message>
    <message>
        <source>The source path does not exist. Users will not see this folder.</source>
        <translation>Le chemin source n&apos;existe pas. Les utilisateurs ne verront pas ce dossier.</translation>
    </message>
    <message>
        <source>Calculating...</source>
        <translation>Calcul en cours...</translation>
    </message>
    <message>
        <source>Total size:</source>
        <translation>Taille totale :</translation>
    </message>
    <message numerus="yes">
        <source>%n files for %1.</source>
        <translation>
            <numerusform>%n fichier pour %1.</numerusform>
            <numerusform>%n fichiers pour %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>Invalid name</source>
        <translation>Nom invalide</translation>
    </message>
    <message>
        <source>The name cannot contain these characters: /\:*?&quot;&lt;&gt;|</source>
        <translation>Le nom ne peut pas contenir ces caractères : /\:*?&quot;&lt;&gt;|</translation>
    </message>
    <message>
        <source>Reading shared folder...</source>
        <translation>Lecture du dossier partagé...</translation>
    </message>
    <message>
        <source>Shared folder read</source>
        <translation>Dossier partagé lu</translation>
    </message>
</context>
<context>
    <name>WSharedItemEdit</name>
    <message>
        <source>Customization</source>
        <translation>Personnalisation</translation>
    </message>
    <message>
        <source>Customize appearance of this element</source>
        <translation>Personnaliser l&apos;apparence de cet élément</translation>
    </message>
    <message>
        <source>Customize appearance of these elements</source>
        <translation>Personnaliser l&apos;apparence de ces éléments</translation>
    </message>
</context>
<context>
    <name>WStatusBar</name>
    <message>
        <source>No user connected</source>
        <translation>Aucun utilisateur connecté</translation>
    </message>
    <message>
        <source>1 connected user</source>
        <translation>1 utilisateur connecté</translation>
    </message>
    <message>
        <source>%1 connected users</source>
        <translation>%1 utilisateurs connectés</translation>
    </message>
    <message>
        <source>Pathmere connection retry scheduled</source>
        <translation>Nouvelle tentative de connexion à Pathmere programmée</translation>
    </message>
    <message>
        <source>Connecting to Pathmere...</source>
        <translation>Connexion à Pathmere...</translation>
    </message>
    <message>
        <source>Unread message(s)</source>
        <translation>Message(s) non lu(s)</translation>
    </message>
</context>
<context>
    <name>WTextInput</name>
    <message>
        <source>Add link</source>
        <translation>Ajouter un lien</translation>
    </message>
    <message>
        <source>Add link (%1)</source>
        <translation>Ajouter un lien (%1)</translation>
    </message>
    <message>
        <source>Bold (%1)</source>
        <translation>Gras (%1)</translation>
    </message>
    <message>
        <source>Italic (%1)</source>
        <translation>Italique (%1)</translation>
    </message>
    <message>
        <source>Underline (%1)</source>
        <translation>Souligné (%1)</translation>
    </message>
</context>
<context>
    <name>WTicketEdit</name>
    <message>
        <source>Title:</source>
        <translation>Titre :</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Texte :</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Principal</translation>
    </message>
    <message>
        <source>You can limit the ticket visibility for only some groups</source>
        <translation>Vous pouvez limiter la visibilité du billet à certains groupes</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groupes</translation>
    </message>
    <message>
        <source>Edit ticket</source>
        <translation>Modifier le billet</translation>
    </message>
    <message>
        <source>New ticket</source>
        <translation>Nouveau billet</translation>
    </message>
    <message>
        <source>Indicate title and text for this ticket</source>
        <translation>Indiquez le titre et le texte de ce billet</translation>
    </message>
</context>
<context>
    <name>WTrafficOptions</name>
    <message>
        <source>Traffic</source>
        <translation>Trafic</translation>
    </message>
    <message>
        <source>Modify your traffic settings</source>
        <translation>Modifier vos réglages de trafic</translation>
    </message>
    <message>
        <source>Uploads</source>
        <translation>Envois</translation>
    </message>
    <message>
        <source>Total maximum: </source>
        <translation>Maximum total : </translation>
    </message>
    <message>
        <source>Maximum per user: </source>
        <translation>Maximum par utilisateur : </translation>
    </message>
    <message>
        <source>Limit upload speed: </source>
        <translation>Limiter la vitesse d&apos;envoi : </translation>
    </message>
    <message>
        <source>KB/s</source>
        <translation>Ko/s</translation>
    </message>
    <message>
        <source>Do not limit while I&apos;m idle</source>
        <translation>Ne pas limiter quand je suis inactif</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Download Folder: </source>
        <translation>Dossier de téléchargement : </translation>
    </message>
    <message>
        <source>Pre-allocate all files</source>
        <translation>Préallouer tous les fichiers</translation>
    </message>
    <message>
        <source>Sound alert when every download ends</source>
        <translation>Alerte sonore à la fin de tous les téléchargements</translation>
    </message>
    <message>
        <source>Choose a directory where files are downloaded</source>
        <translation>Choisissez le dossier où les fichiers sont téléchargés</translation>
    </message>
</context>
<context>
    <name>WTraffics</name>
    <message>
        <source>Display</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>Display all transfers</source>
        <translation>Afficher tous les transferts</translation>
    </message>
    <message>
        <source>Display only in progress or completed transfers</source>
        <translation>Afficher seulement les transferts en cours ou terminés</translation>
    </message>
    <message>
        <source>Display only in progress, queued or completed transfers</source>
        <translation>Afficher seulement les transferts en cours, en attente ou terminés</translation>
    </message>
    <message>
        <source>Delete unused transfers</source>
        <translation>Supprimer les transferts inutilisés</translation>
    </message>
    <message>
        <source>Cancel all shutdowns</source>
        <translation>Annuler tous les arrêts</translation>
    </message>
    <message>
        <source>Sort by</source>
        <translation>Trier par</translation>
    </message>
    <message>
        <source>Ascending order</source>
        <translation>Ordre croissant</translation>
    </message>
    <message>
        <source>Descending order</source>
        <translation>Ordre décroissant</translation>
    </message>
</context>
<context>
    <name>WUserBlog</name>
    <message>
        <source>Home</source>
        <translation>Accueil</translation>
    </message>
    <message>
        <source>Add ticket</source>
        <translation>Ajouter un billet</translation>
    </message>
    <message>
        <source>Edit ticket</source>
        <translation>Modifier le billet</translation>
    </message>
    <message>
        <source>Delete ticket</source>
        <translation>Supprimer le billet</translation>
    </message>
    <message>
        <source>Add comment</source>
        <translation>Ajouter un commentaire</translation>
    </message>
    <message>
        <source>Loading blog...</source>
        <translation>Chargement du blog...</translation>
    </message>
    <message>
        <source>Adding ticket...</source>
        <translation>Ajout du billet...</translation>
    </message>
    <message>
        <source>Modifying ticket...</source>
        <translation>Modification du billet...</translation>
    </message>
    <message>
        <source>Adding comment...</source>
        <translation>Ajout du commentaire...</translation>
    </message>
    <message>
        <source>Modifying comment...</source>
        <translation>Modification du commentaire...</translation>
    </message>
    <message>
        <source>Deleting ticket...</source>
        <translation>Suppression du billet...</translation>
    </message>
    <message>
        <source>Deleting comment...</source>
        <translation>Suppression du commentaire...</translation>
    </message>
</context>
<context>
    <name>WUserDetails</name>
    <message>
        <source>Private</source>
        <translation>Privé</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Public</source>
        <translation>Public</translation>
    </message>
    <message>
        <source>Availability</source>
        <translation>Disponibilité</translation>
    </message>
    <message>
        <source>My profile</source>
        <translation>Mon profil</translation>
    </message>
    <message>
        <source>Modify your information</source>
        <translation>Modifiez vos informations</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-mail :</translation>
    </message>
    <message>
        <source>No directory listing</source>
        <translation>Ne pas figurer dans l&apos;annuaire</translation>
    </message>
    <message>
        <source>You cannot be invited unless another user specifically know your username.</source>
        <translation>Vous ne pouvez être invité que par un utilisateur qui connaît exactement votre nom d&apos;utilisateur.</translation>
    </message>
    <message>
        <source>Display my public profile in the news page of the software</source>
        <translation>Afficher mon profil public sur la page des actualités du logiciel</translation>
    </message>
    <message>
        <source>Only profile with an avatar will be accepted.&lt;br&gt;The news page is moderated by ${PRODUCTNAME}.</source>
        <translation>Seuls les profils avec un avatar seront acceptés.&lt;br&gt;La page des actualités est modérée par ${PRODUCTNAME}.</translation>
    </message>
    <message>
        <source>Change password...</source>
        <translation>Changer le mot de passe...</translation>
    </message>
    <message>
        <source>Select a picture...</source>
        <translation>Choisir une image...</translation>
    </message>
    <message>
        <source>Avatar:</source>
        <translation>Avatar :</translation>
    </message>
    <message>
        <source>Full name:</source>
        <translation>Nom complet :</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Country:</source>
        <translation>Pays :</translation>
    </message>
    <message>
        <source>Gender:</source>
        <translation>Sexe :</translation>
    </message>
    <message>
        <source>Birthday:</source>
        <translation>Date de naissance :</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Description :</translation>
    </message>
    <message>
        <source>Frequency:</source>
        <translation>Fréquence :</translation>
    </message>
    <message>
        <source>Hobbies</source>
        <translation>Loisirs</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musique</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>Films</translation>
    </message>
    <message>
        <source>Loading profile...</source>
        <translation>Chargement du profil...</translation>
    </message>
    <message>
        <source>Your profile could not be loaded.</source>
        <translation>Votre profil n&apos;a pas pu être chargé.</translation>
    </message>
    <message>
        <source>Updating profile...</source>
        <translation>Mise à jour du profil...</translation>
    </message>
</context>
<context>
    <name>WUserMoreInfos</name>
    <message>
        <source>animals</source>
        <translation>animaux</translation>
    </message>
    <message>
        <source>arts and crafts</source>
        <translation>arts et loisirs créatifs</translation>
    </message>
    <message>
        <source>bars / pubs</source>
        <translation>bars / pubs</translation>
    </message>
    <message>
        <source>cinema</source>
        <translation>cinéma</translation>
    </message>
    <message>
        <source>clubs</source>
        <translation>clubs</translation>
    </message>
    <message>
        <source>concerts</source>
        <translation>concerts</translation>
    </message>
    <message>
        <source>collecting</source>
        <translation>collections</translation>
    </message>
    <message>
        <source>computers</source>
        <translation>informatique</translation>
    </message>
    <message>
        <source>cooking</source>
        <translation>cuisine</translation>
    </message>
    <message>
        <source>evening with friends</source>
        <translation>soirées entre amis</translation>
    </message>
    <message>
        <source>family</source>
        <translation>famille</translation>
    </message>
    <message>
        <source>gardening</source>
        <translation>jardinage</translation>
    </message>
    <message>
        <source>internet</source>
        <translation>internet</translation>
    </message>
    <message>
        <source>music</source>
        <translation>musique</translation>
    </message>
    <message>
        <source>opera</source>
        <translation>opéra</translation>
    </message>
    <message>
        <source>read</source>
        <translation>lecture</translation>
    </message>
    <message>
        <source>restaurants</source>
        <translation>restaurants</translation>
    </message>
    <message>
        <source>sports (watching)</source>
        <translation>sports (spectateur)</translation>
    </message>
    <message>
        <source>sports</source>
        <translation>sports</translation>
    </message>
    <message>
        <source>television</source>
        <translation>télévision</translation>
    </message>
    <message>
        <source>the outdoors</source>
        <translation>plein air</translation>
    </message>
    <message>
        <source>theater</source>
        <translation>théâtre</translation>
    </message>
    <message>
        <source>travel</source>
        <translation>voyages</translation>
    </message>
    <message>
        <source>working out</source>
        <translation>musculation</translation>
    </message>
    <message>
        <source>others</source>
        <translation>autres</translation>
    </message>
    <message>
        <source>blues</source>
        <translation>blues</translation>
    </message>
    <message>
        <source>classical</source>
        <translation>classique</translation>
    </message>
    <message>
        <source>country</source>
        <translation>country</translation>
    </message>
    <message>
        <source>dance and DJ</source>
        <translation>dance et DJ</translation>
    </message>
    <message>
        <source>disco</source>
        <translation>disco</translation>
    </message>
    <message>
        <source>electronic-techno</source>
        <translation>électronique-techno</translation>
    </message>
    <message>
        <source>folk music</source>
        <translation>musique folk</translation>
    </message>
    <message>
        <source>funk</source>
        <translation>funk</translation>
    </message>
    <message>
        <source>gospel</source>
        <translation>gospel</translation>
    </message>
    <message>
        <source>hard rock</source>
        <translation>hard rock</translation>
    </message>
    <message>
        <source>indie</source>
        <translation>indé</translation>
    </message>
    <message>
        <source>jazz</source>
        <translation>jazz</translation>
    </message>
    <message>
        <source>latino</source>
        <translation>latino</translation>
    </message>
    <message>
        <source>mood relaxation</source>
        <translation>relaxation</translation>
    </message>
    <message>
        <source>pop-rock</source>
        <translation>pop-rock</translation>
    </message>
    <message>
        <source>r&amp;&amp;b</source>
        <translation>r&amp;&amp;b</translation>
    </message>
    <message>
        <source>rap</source>
        <translation>rap</translation>
    </message>
    <message>
        <source>reggae</source>
        <translation>reggae</translation>
    </message>
    <message>
        <source>soul</source>
        <translation>soul</translation>
    </message>
    <message>
        <source>soundtracks</source>
        <translation>bandes originales</translation>
    </message>
    <message>
        <source>trip-hop</source>
        <translation>trip-hop</translation>
    </message>
    <message>
        <source>variety</source>
        <translation>variétés</translation>
    </message>
    <message>
        <source>world music</source>
        <translation>musiques du monde</translation>
    </message>
    <message>
        <source>action</source>
        <translation>action</translation>
    </message>
    <message>
        <source>adventure</source>
        <translation>aventure</translation>
    </message>
    <message>
        <source>animated movie</source>
        <translation>film d&apos;animation</translation>
    </message>
    <message>
        <source>cartoon</source>
        <translation>dessin animé</translation>
    </message>
    <message>
        <source>comedy</source>
        <translation>comédie</translation>
    </message>
    <message>
        <source>documentary</source>
        <translation>documentaire</translation>
    </message>
    <message>
        <source>drama</source>
        <translation>drame</translation>
    </message>
    <message>
        <source>erotic</source>
        <translation>érotique</translation>
    </message>
    <message>
        <source>fantasy</source>
        <translation>fantastique</translation>
    </message>
    <message>
        <source>historical</source>
        <translation>historique</translation>
    </message>
    <message>
        <source>horror</source>
        <translation>horreur</translation>
    </message>
    <message>
        <source>indie film</source>
        <translation>film indépendant</translation>
    </message>
    <message>
        <source>mangas</source>
        <translation>mangas</translation>
    </message>
    <message>
        <source>musical</source>
        <translation>comédie musicale</translation>
    </message>
    <message>
        <source>police drama</source>
        <translation>policier</translation>
    </message>
    <message>
        <source>romantic comedy</source>
        <translation>comédie romantique</translation>
    </message>
    <message>
        <source>science fiction</source>
        <translation>science-fiction</translation>
    </message>
    <message>
        <source>short film</source>
        <translation>court métrage</translation>
    </message>
    <message>
        <source>war</source>
        <translation>guerre</translation>
    </message>
    <message>
        <source>western</source>
        <translation>western</translation>
    </message>
</context>
<context>
    <name>WUserProfile</name>
    <message>
        <source>Local information</source>
        <comment>Name of the category in the profile</comment>
        <translation>Informations locales</translation>
    </message>
    <message>
        <source>Surname:</source>
        <translation>Surnom :</translation>
    </message>
    <message>
        <source>Notes:</source>
        <translation>Notes :</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Statut :</translation>
    </message>
    <message>
        <source>Private information</source>
        <comment>Name of the category in the profile</comment>
        <translation>Informations privées</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-mail :</translation>
    </message>
    <message>
        <source>Public information</source>
        <comment>Name of the category in the profile</comment>
        <translation>Informations publiques</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d&apos;utilisateur :</translation>
    </message>
    <message>
        <source>Full name:</source>
        <translation>Nom complet :</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Description :</translation>
    </message>
    <message>
        <source>User since:</source>
        <translation>Utilisateur depuis :</translation>
    </message>
    <message>
        <source>Country:</source>
        <translation>Pays :</translation>
    </message>
    <message>
        <source>Gender:</source>
        <translation>Sexe :</translation>
    </message>
    <message>
        <source>Age:</source>
        <translation>Âge :</translation>
    </message>
    <message>
        <source>Availability</source>
        <comment>Name of the category in the profile</comment>
        <translation>Disponibilité</translation>
    </message>
    <message>
        <source>Last connection:</source>
        <translation>Dernière connexion :</translation>
    </message>
    <message>
        <source>Frequency:</source>
        <translation>Fréquence :</translation>
    </message>
    <message>
        <source>Hobbies</source>
        <comment>Name of the category in the profile</comment>
        <translation>Loisirs</translation>
    </message>
    <message>
        <source>Hobbies:</source>
        <translation>Loisirs :</translation>
    </message>
    <message>
        <source>Music:</source>
        <translation>Musique :</translation>
    </message>
    <message>
        <source>Movies:</source>
        <translation>Films :</translation>
    </message>
    <message>
        <source>Other information</source>
        <comment>Name of the category in the profile</comment>
        <translation>Autres informations</translation>
    </message>
    <message>
        <source>Number of contacts:</source>
        <translation>Nombre de contacts :</translation>
    </message>
    <message>
        <source>Maximum number of contacts:</source>
        <translation>Nombre maximal de contacts :</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Aucune limite</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Loading profile...</source>
        <translation>Chargement du profil...</translation>
    </message>
    <message>
        <source>An error occurred during profile loading</source>
        <translation>Une erreur est survenue pendant le chargement du profil</translation>
    </message>
    <message>
        <source>Your account is not visible to all users. You cannot be invited unless another user specifically knows your user name.</source>
        <translation>Votre compte n&apos;est pas visible de tous les utilisateurs. Vous ne pouvez être invité que par un utilisateur qui connaît exactement votre nom d&apos;utilisateur.</translation>
    </message>
    <message>
        <source>Your account is visible to all users. So you might be invited by other (unknown) users.</source>
        <translation>Votre compte est visible de tous les utilisateurs. Vous pouvez donc être invité par d&apos;autres utilisateurs (inconnus).</translation>
    </message>
    <message>
        <source>Your public profile can be displayed on the news page of the software.</source>
        <translation>Votre profil public peut être affiché sur la page des actualités du logiciel.</translation>
    </message>
    <message>
        <source>Your public profile cannot be displayed on the news page of the software.</source>
        <translation>Votre profil public ne peut pas être affiché sur la page des actualités du logiciel.</translation>
    </message>
    <message>
        <source>This user has reached his contacts limits</source>
        <translation>Cet utilisateur a atteint sa limite de contacts</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>%1 jours</translation>
    </message>
    <message>
        <source>Male</source>
        <translation>Homme</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>Femme</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>This is the profile of a banned user, therefore the displayed information may not be complete</source>
        <translation>Ceci est le profil d&apos;un utilisateur banni : les informations affichées peuvent être incomplètes</translation>
    </message>
    <message>
        <source>This is the profile of a refused user, therefore the displayed information may not be complete</source>
        <translation>Ceci est le profil d&apos;un utilisateur qui a refusé : les informations affichées peuvent être incomplètes</translation>
    </message>
    <message>
        <source>This is the profile of a user who refused your invitation with this message:</source>
        <translation>Ceci est le profil d&apos;un utilisateur qui a refusé votre invitation avec ce message :</translation>
    </message>
    <message>
        <source>This is the profile of an invited user, therefore the displayed information may not be complete</source>
        <translation>Ceci est le profil d&apos;un utilisateur invité : les informations affichées peuvent être incomplètes</translation>
    </message>
    <message>
        <source>This is the profile of an invited user to whom you sent this message:</source>
        <translation>Ceci est le profil d&apos;un utilisateur invité à qui vous avez envoyé ce message :</translation>
    </message>
    <message>
        <source>This is the profile of a user who invites you</source>
        <translation>Ceci est le profil d&apos;un utilisateur qui vous invite</translation>
    </message>
    <message>
        <source>This is the profile of a user who invites you with this message:</source>
        <translation>Ceci est le profil d&apos;un utilisateur qui vous invite avec ce message :</translation>
    </message>
</context>
<context>
    <name>WUsers</name>
    <message>
        <source>Show unconnected users</source>
        <translation>Afficher les utilisateurs non connectés</translation>
    </message>
    <message>
        <source>Show invited users</source>
        <translation>Afficher les utilisateurs invités</translation>
    </message>
</context>
<context>
    <name>WView</name>
    <message>
        <source>Display</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>Large icons</source>
        <translation>Grandes icônes</translation>
    </message>
    <message>
        <source>Small icons</source>
        <translation>Petites icônes</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Détails</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Copier l&apos;adresse</translation>
    </message>
    <message>
        <source>Paste image</source>
        <translation>Coller l&apos;image</translation>
    </message>
    <message>
        <source>Report illegal...</source>
        <translation>Signaler un contenu illégal...</translation>
    </message>
    <message>
        <source>Sort by</source>
        <translation>Trier par</translation>
    </message>
    <message>
        <source>Ascending order</source>
        <translation>Ordre croissant</translation>
    </message>
    <message>
        <source>Descending order</source>
        <translation>Ordre décroissant</translation>
    </message>
    <message>
        <source>%1 users</source>
        <translation>%1 utilisateurs</translation>
    </message>
</context>
<context>
    <name>WWebView</name>
    <message>
        <source>This page cannot be shown: the web engine does not run as the administrator (root) with its sandbox on. Start ${PRODUCTNAME} as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1 before starting it. Everything else works.</source>
        <translation>Cette page ne peut pas être affichée : le moteur web ne fonctionne pas en tant qu'administrateur (root) avec son bac à sable actif. Lancez ${PRODUCTNAME} en tant qu'utilisateur normal, ou définissez QTWEBENGINE_DISABLE_SANDBOX=1 avant de le lancer. Tout le reste fonctionne.</translation>
    </message>
    <message>
        <source>This page cannot be shown: the web engine is not installed.</source>
        <translation>Cette page ne peut pas être affichée : le moteur web n'est pas installé.</translation>
    </message>
</context>
<context>
    <name>WWindowTitle</name>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Restaurer</translation>
    </message>
    <message>
        <source>&amp;Mi&amp;nimize</source>
        <translation>Réd&amp;uire</translation>
    </message>
    <message>
        <source>&amp;Ma&amp;ximize</source>
        <translation>&amp;Agrandir</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Agrandir</translation>
    </message>
</context>
<context>
    <name>WWizard</name>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Précédent</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Suivant &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Terminer</translation>
    </message>
    <message>
        <source>Please wait</source>
        <translation>Veuillez patienter</translation>
    </message>
</context>
<context>
    <name>KChat</name>
    <message>
        <source>Bell received</source>
        <translation>Sonnerie reçue</translation>
    </message>
    <message>
        <source>%1 sends messages too fast: the next ones are not kept.</source>
        <translation>%1 envoie des messages trop vite : les suivants ne sont pas conservés.</translation>
    </message>
    <message>
        <source>Bell !!</source>
        <translation>Sonnerie !!</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>I recommend you to invite %1. ;-)</source>
        <translation>Je te recommande d&apos;inviter %1. ;-)</translation>
    </message>
</context>
<context>
    <name>KChatMessage</name>
    <message>
        <source>The invitation you made has been accepted : </source>
        <translation>L&apos;invitation que vous avez faite a été acceptée : </translation>
    </message>
    <message>
        <source>The invitation you made has been accepted.</source>
        <translation>L&apos;invitation que vous avez faite a été acceptée.</translation>
    </message>
</context>
<context>
    <name>KGroupChat</name>
    <message>
        <source>Your messages will be sent to all the users of the group %1</source>
        <translation>Vos messages seront envoyés à tous les utilisateurs du groupe %1</translation>
    </message>
    <message>
        <source>Your messages will be sent to all the connected users of the group %1</source>
        <translation>Vos messages seront envoyés à tous les utilisateurs connectés du groupe %1</translation>
    </message>
</context>
<context>
    <name>KPublicChat</name>
    <message>
        <source>Your messages will be sent to all your users</source>
        <translation>Vos messages seront envoyés à tous vos utilisateurs</translation>
    </message>
    <message>
        <source>Your messages will be sent to all your connected users</source>
        <translation>Vos messages seront envoyés à tous vos utilisateurs connectés</translation>
    </message>
    <message>
        <source>%1 is writing message</source>
        <translation>%1 écrit un message</translation>
    </message>
    <message>
        <source>%1 are writing message</source>
        <translation>%1 écrivent un message</translation>
    </message>
    <message>
        <source>You have asked to all your users to recommend you to their users. Please wait for their answers.</source>
        <translation>Vous avez demandé à tous vos utilisateurs de vous recommander à leurs utilisateurs. Veuillez attendre leurs réponses.</translation>
    </message>
    <message>
        <source>%1 have asked to all her users to recommend you to their users.</source>
        <translation>%1 a demandé à tous ses utilisateurs de la recommander à leurs utilisateurs.</translation>
    </message>
    <message>
        <source>%1 have asked to all his users to recommend you to their users.</source>
        <translation>%1 a demandé à tous ses utilisateurs de le recommander à leurs utilisateurs.</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>You have accepted the request to recommend her to your users.</source>
        <translation>Vous avez accepté de la recommander à vos utilisateurs.</translation>
    </message>
    <message>
        <source>You have accepted the request to recommend him to your users.</source>
        <translation>Vous avez accepté de le recommander à vos utilisateurs.</translation>
    </message>
    <message>
        <source>%1 have accepted the request to recommend you to her users.</source>
        <translation>%1 a accepté de vous recommander à ses utilisateurs.</translation>
    </message>
    <message>
        <source>%1 have accepted the request to recommend you to his users.</source>
        <translation>%1 a accepté de vous recommander à ses utilisateurs.</translation>
    </message>
</context>
<context>
    <name>KUserChat</name>
    <message>
        <source>%1 is not connected</source>
        <translation>%1 n&apos;est pas connecté(e)</translation>
    </message>
    <message>
        <source>%1 is away</source>
        <translation>%1 est absent(e)</translation>
    </message>
    <message>
        <source>%1 is busy</source>
        <translation>%1 est occupé(e)</translation>
    </message>
    <message>
        <source>%1 is writing message</source>
        <translation>%1 écrit un message</translation>
    </message>
    <message>
        <source>You have asked %1 to recommend you to her users. Please wait for her answer.</source>
        <translation>Vous avez demandé à %1 de vous recommander à ses utilisateurs. Veuillez attendre sa réponse.</translation>
    </message>
    <message>
        <source>You have asked %1 to recommend you to his users. Please wait for his answer.</source>
        <translation>Vous avez demandé à %1 de vous recommander à ses utilisateurs. Veuillez attendre sa réponse.</translation>
    </message>
    <message>
        <source>This user is not connected, therefore you can&apos;t use the recommendation with her.</source>
        <translation>Cette utilisatrice n&apos;est pas connectée, vous ne pouvez donc pas utiliser la recommandation avec elle.</translation>
    </message>
    <message>
        <source>This user is not connected, therefore you can&apos;t use the recommendation with him.</source>
        <translation>Cet utilisateur n&apos;est pas connecté, vous ne pouvez donc pas utiliser la recommandation avec lui.</translation>
    </message>
    <message>
        <source>%1 would like you to recommend to your users to invite her.</source>
        <translation>%1 aimerait que vous recommandiez à vos utilisateurs de l&apos;inviter.</translation>
    </message>
    <message>
        <source>%1 would like you to recommend to your users to invite him.</source>
        <translation>%1 aimerait que vous recommandiez à vos utilisateurs de l&apos;inviter.</translation>
    </message>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>You have accepted the request to recommend her to your users.</source>
        <translation>Vous avez accepté de la recommander à vos utilisateurs.</translation>
    </message>
    <message>
        <source>You have accepted the request to recommend him to your users.</source>
        <translation>Vous avez accepté de le recommander à vos utilisateurs.</translation>
    </message>
    <message>
        <source>%1 have accepted the request to recommend you to her users.</source>
        <translation>%1 a accepté de vous recommander à ses utilisateurs.</translation>
    </message>
    <message>
        <source>%1 have accepted the request to recommend you to his users.</source>
        <translation>%1 a accepté de vous recommander à ses utilisateurs.</translation>
    </message>
</context>
<context>
    <name>KNetworkChat</name>
    <message>
        <source>This message could not be delivered</source>
        <translation>Ce message n&apos;a pas pu être remis</translation>
    </message>
</context>
<context>
    <name>WChat</name>
    <message>
        <source>Force the messages to be sent to offline users</source>
        <translation>Forcer l'envoi des messages aux utilisateurs hors ligne</translation>
    </message>
    <message>
        <source>Bell</source>
        <translation>Sonnette</translation>
    </message>
    <message>
        <source>Delete history</source>
        <translation>Supprimer l'historique</translation>
    </message>
    <message>
        <source>Recommend me</source>
        <translation>Recommandez-moi</translation>
    </message>
    <message>
        <source>for %1</source>
        <translation>pour %1</translation>
    </message>
    <message>
        <source>&quot;Recommend me&quot; sends a message to all the contacts of &quot;%1&quot; asking them to tell their contacts to invite you</source>
        <translation>« Recommandez-moi » envoie un message à tous les contacts de « %1 » pour leur demander de dire à leurs contacts de vous inviter</translation>
    </message>
    <message>
        <source>&quot;Recommend me&quot; sends a message to %1 asking them to tell their contacts to invite you</source>
        <translation>« Recommandez-moi » envoie un message à %1 pour lui demander de dire à ses contacts de vous inviter</translation>
    </message>
    <message>
        <source>&quot;Recommend me&quot; sends a message to all the connected contacts asking them to tell their contacts to invite you</source>
        <translation>« Recommandez-moi » envoie un message à tous les contacts connectés pour leur demander de dire à leurs contacts de vous inviter</translation>
    </message>
    <message>
        <source>Load full history</source>
        <translation>Charger tout l'historique</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>The message is too long.</source>
        <translation>Le message est trop long.</translation>
    </message>
    <message>
        <source>Bell sent</source>
        <translation>Sonnette envoyée</translation>
    </message>
    <message>
        <source>%1 recommended me to invite you</source>
        <translation>%1 m'a recommandé de vous inviter</translation>
    </message>
    <message>
        <source>Invalid user</source>
        <translation>Utilisateur non valide</translation>
    </message>
    <message>
        <source>You can't recommend a user that is not in your network anymore</source>
        <translation>Vous ne pouvez pas recommander un utilisateur qui n'est plus dans votre réseau</translation>
    </message>
    <message>
        <source>Recommendation confirmation</source>
        <comment>title of the dialog box to confirm the recommendation</comment>
        <translation>Confirmation de la recommandation</translation>
    </message>
    <message>
        <source>Are you sure you want to recommend %1 to your contacts ?</source>
        <translation>Voulez-vous vraiment recommander %1 à vos contacts ?</translation>
    </message>
    <message>
        <source>You are about to send a message to all your connected users to suggest them to invite %1. Once the message is sent, there is no way for you to cancel this operation.</source>
        <translation>Vous allez envoyer un message à tous vos utilisateurs connectés pour leur suggérer d'inviter %1. Une fois le message envoyé, vous ne pourrez plus annuler cette opération.</translation>
    </message>
    <message>
        <source>'%1' isn't in your network.&lt;br&gt;&lt;br&gt;Do you want to invite him ?</source>
        <translation>« %1 » n'est pas dans votre réseau.&lt;br&gt;&lt;br&gt;Voulez-vous l'inviter ?</translation>
    </message>
</context>
<context>
    <name>WChatOptions</name>
    <message>
        <source>All Chats</source>
        <translation>Toutes les discussions</translation>
    </message>
    <message>
        <source>Display smileys</source>
        <translation>Afficher les émoticônes</translation>
    </message>
    <message>
        <source>Display custom smileys</source>
        <translation>Afficher les émoticônes personnalisées</translation>
    </message>
    <message>
        <source>Play a sound when a new message arrives</source>
        <translation>Jouer un son à l'arrivée d'un nouveau message</translation>
    </message>
    <message>
        <source>Play the file</source>
        <translation>Jouer le fichier</translation>
    </message>
    <message>
        <source>Blink the window when a new message arrives</source>
        <translation>Faire clignoter la fenêtre à l'arrivée d'un nouveau message</translation>
    </message>
    <message>
        <source>Public Chat</source>
        <translation>Discussion publique</translation>
    </message>
    <message>
        <source>Clear public history</source>
        <translation>Effacer l'historique public</translation>
    </message>
    <message>
        <source>User Private Chat</source>
        <translation>Discussion privée</translation>
    </message>
    <message>
        <source>Clear all user histories</source>
        <translation>Effacer tous les historiques privés</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Discussion</translation>
    </message>
    <message>
        <source>Modify your chat settings</source>
        <translation>Modifier vos réglages de discussion</translation>
    </message>
    <message>
        <source>Select a file to be played when a private message arrives</source>
        <translation>Choisissez un fichier à jouer à l'arrivée d'un message privé</translation>
    </message>
    <message>
        <source>Select a file to be played when a public message arrives</source>
        <translation>Choisissez un fichier à jouer à l'arrivée d'un message public</translation>
    </message>
    <message>
        <source>Sound Files (*.wav)</source>
        <translation>Fichiers son (*.wav)</translation>
    </message>
</context>
<context>
    <name>WChatTextEdit</name>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>Reading history...</source>
        <translation>Lecture de l'historique...</translation>
    </message>
    <message>
        <source>Create new shortcut...</source>
        <translation>Créer un nouveau raccourci...</translation>
    </message>
    <message>
        <source>modify shortcut...</source>
        <translation>modifier le raccourci...</translation>
    </message>
</context>
<context>
    <name>WChatShortcut</name>
    <message>
        <source>Shortcuts</source>
        <translation>Raccourcis</translation>
    </message>
    <message>
        <source>Type in the shortcut for this picture</source>
        <translation>Tapez le raccourci de cette image</translation>
    </message>
    <message>
        <source>&amp;Key sequence :</source>
        <translation>&amp;Séquence de touches :</translation>
    </message>
    <message>
        <source>Invalid sequence</source>
        <translation>Séquence non valide</translation>
    </message>
    <message>
        <source>This key sequence is already used. Please use another key sequence.</source>
        <translation>Cette séquence de touches est déjà utilisée. Veuillez en choisir une autre.</translation>
    </message>
</context>
<context>
    <name>WChatShortcuts</name>
    <message>
        <source>Add picture...</source>
        <translation>Ajouter une image...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>Raccourcis</translation>
    </message>
    <message>
        <source>Select a shortcut to be inserted</source>
        <translation>Choisissez un raccourci à insérer</translation>
    </message>
    <message>
        <source>Invalid sequence</source>
        <translation>Séquence non valide</translation>
    </message>
    <message>
        <source>The key sequence is too long.</source>
        <translation>La séquence de touches est trop longue.</translation>
    </message>
    <message>
        <source>The key sequence is already used.</source>
        <translation>La séquence de touches est déjà utilisée.</translation>
    </message>
    <message>
        <source>seq001</source>
        <translation>seq001</translation>
    </message>
    <message>
        <source>seq%1</source>
        <translation>seq%1</translation>
    </message>
    <message>
        <source>Pictures (</source>
        <translation>Images (</translation>
    </message>
    <message>
        <source>Choose picture for the new shortcut</source>
        <translation>Choisissez l'image du nouveau raccourci</translation>
    </message>
</context>
<context>
    <name>WSmileyButton</name>
    <message>
        <source>Emotes</source>
        <translation>Émoticônes</translation>
    </message>
</context>
<context>
    <name>WSmileyMenu</name>
    <message>
        <source>Modify shortcuts...</source>
        <translation>Modifier les raccourcis...</translation>
    </message>
</context>
<context>
    <name>WChatTextInput</name>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Writing font</source>
        <translation>Police d'écriture</translation>
    </message>
</context>
<context>
    <name>KMediaServer</name>
    <message>
        <source>The player could not be given the download&apos;s address.</source>
        <translation>Le lecteur n&apos;a pas pu recevoir l&apos;adresse du téléchargement.</translation>
    </message>
    <message>
        <source>No player was found for this download: your desktop names no application for %1 files, and none of %2 is installed.</source>
        <translation>Aucun lecteur n&apos;a été trouvé pour ce téléchargement : votre bureau n&apos;indique aucune application pour les fichiers %1, et aucun des lecteurs %2 n&apos;est installé.</translation>
    </message>
    <message>
        <source>No player was found for this download: your desktop opens %1 files with %2, which is not installed, and none of %3 is installed.</source>
        <translation>Aucun lecteur n&apos;a été trouvé pour ce téléchargement : votre bureau ouvre les fichiers %1 avec %2, qui n&apos;est pas installé, et aucun des lecteurs %3 n&apos;est installé.</translation>
    </message>
    <message>
        <source>The player %1 (%2) could not be started.</source>
        <translation>Le lecteur %1 (%2) n&apos;a pas pu être lancé.</translation>
    </message>
    <message>
        <source>To choose one, set the application for these files in your desktop&apos;s settings (for example with &quot;Open With&quot; in the file manager), or install a media player such as VLC.</source>
        <translation>Pour en choisir un, indiquez l&apos;application de ces fichiers dans les réglages de votre bureau (par exemple avec « Ouvrir avec » dans le gestionnaire de fichiers), ou installez un lecteur multimédia comme VLC.</translation>
    </message>
    <message>
        <source>The player "%1" could not be started.</source>
        <translation>Le lecteur « %1 » n&apos;a pas pu être lancé.</translation>
    </message>
</context>
<context>
    <name>KMediaServerClient</name>
    <message>
        <source>Private area</source>
        <translation>Espace privé</translation>
    </message>
    <message>
        <source>Asking %1...</source>
        <translation>Demande à %1...</translation>
    </message>
    <message>
        <source>%1 asks whether to let this browser in. Answer Yes there if it shows this code:</source>
        <translation>%1 demande s&apos;il faut laisser entrer ce navigateur. Répondez Oui si ce code y est affiché :</translation>
    </message>
    <message>
        <source>Another browser is being let in right now, so this one was refused. If that was not you, answer No in %1.</source>
        <translation>Un autre navigateur est en train d&apos;être admis, celui-ci a donc été refusé. Si ce n&apos;était pas vous, répondez Non dans %1.</translation>
    </message>
    <message>
        <source>This browser was not let in. To try again, choose &quot;Private area in the browser&quot; in the Tools menu of %1.</source>
        <translation>Ce navigateur n&apos;a pas été admis. Pour réessayer, choisissez « Espace privé dans le navigateur » dans le menu Outils de %1.</translation>
    </message>
    <message>
        <source>To open your private area, choose &quot;Private area in the browser&quot; in the Tools menu of %1.</source>
        <translation>Pour ouvrir votre espace privé, choisissez « Espace privé dans le navigateur » dans le menu Outils de %1.</translation>
    </message>
    <message>
        <source>Unknown host</source>
        <translation>Hôte inconnu</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <source>This folder cannot be shown.</source>
        <translation>Ce dossier ne peut pas être affiché.</translation>
    </message>
    <message>
        <source>This folder is empty.</source>
        <translation>Ce dossier est vide.</translation>
    </message>
    <message>
        <source>No folder is open to the private area.</source>
        <translation>Aucun dossier n'est ouvert à l'espace privé.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lire</translation>
    </message>
    <message>
        <source>Download as ZIP</source>
        <translation>Télécharger en ZIP</translation>
    </message>
    <message>
        <source>Downloads: %1 (%2 KB/s)    Uploads: %3 (%4 KB/s)</source>
        <translation>Téléchargements : %1 (%2 Ko/s)    Envois : %3 (%4 Ko/s)</translation>
    </message>
</context>
<context>
    <name>WDivxPlayer</name>
    <message>
        <source>${FULLPRODUCTNAME}</source>
        <translation>${FULLPRODUCTNAME}</translation>
    </message>
    <message>
        <source>To preview AVI, DivX and MKV videos while they download, a video player such as &lt;b&gt;VLC media player&lt;/b&gt; is needed, and none was found.&lt;br&gt;Do you want to see how to install one?</source>
        <translation>Pour prévisualiser les vidéos AVI, DivX et MKV pendant leur téléchargement, il faut un lecteur vidéo comme &lt;b&gt;VLC media player&lt;/b&gt;, et aucun n&apos;a été trouvé.&lt;br&gt;Voulez-vous voir comment en installer un ?</translation>
    </message>
</context>
<context>
    <name>KUserSet</name>
    <message numerus="yes">
        <source>%n user(s)</source>
        <translation>
            <numerusform>%n utilisateur</numerusform>
            <numerusform>%n utilisateurs</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WPairBrowser</name>
    <message>
        <source>Open your private area in this browser?</source>
        <translation>Ouvrir votre espace privé dans ce navigateur ?</translation>
    </message>
    <message>
        <source>Answer Yes only if the browser you just opened shows this code:</source>
        <translation>Répondez Oui seulement si le navigateur que vous venez d&apos;ouvrir affiche ce code :</translation>
    </message>
    <message>
        <source>Private area</source>
        <translation>Espace privé</translation>
    </message>
</context>
</TS>
