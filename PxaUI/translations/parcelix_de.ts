<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AboutDlg</name>
    <message>
        <source>About Parcelix</source>
        <translation>Über Parcelix</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Packs files and folders into one encrypted package that only the people you choose can open.</source>
        <translation>Packt Dateien und Ordner in ein verschlüsseltes Paket, das nur die von Ihnen gewählten Personen öffnen können.</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
</context>
<context>
    <name>Accessibility</name>
    <message>
        <source>Drop area</source>
        <translation>Ablagebereich</translation>
    </message>
    <message>
        <source>Drop files or a package here. Enter opens the list of files when files were added, and the dialog to add files otherwise.</source>
        <translation>Dateien oder ein Paket hier ablegen. Die Eingabetaste öffnet die Dateiliste, wenn Dateien hinzugefügt wurden, und sonst den Dialog zum Hinzufügen von Dateien.</translation>
    </message>
    <message>
        <source>Search contacts</source>
        <translation>Kontakte suchen</translation>
    </message>
    <message>
        <source>Shows only the contacts whose names contain the typed text.</source>
        <translation>Zeigt nur die Kontakte, deren Name den eingegebenen Text enthält.</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>How far the running encryption or decryption has come.</source>
        <translation>Wie weit die laufende Ver- oder Entschlüsselung fortgeschritten ist.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>What the program is doing.</source>
        <translation>Was das Programm gerade tut.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Available recipients. Arrow keys move, Space selects or deselects a contact; %1 or the Add to Recipients List button moves the selected contacts to the recipients.</source>
        <translation>Verfügbare Empfänger. Die Pfeiltasten bewegen die Markierung, die Leertaste wählt einen Kontakt aus oder ab; %1 oder die Schaltfläche „Zur Empfängerliste hinzufügen“ verschiebt die ausgewählten Kontakte zu den Empfängern.</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <source>The contacts the package is encrypted for. Arrow keys move, Space selects or deselects a recipient; %1 or the Remove from Recipients List button moves the selected recipients back to the contacts.</source>
        <translation>Die Kontakte, für die das Paket verschlüsselt wird. Die Pfeiltasten bewegen die Markierung, die Leertaste wählt einen Empfänger aus oder ab; %1 oder die Schaltfläche „Aus der Empfängerliste entfernen“ verschiebt die ausgewählten Empfänger zurück zu den Kontakten.</translation>
    </message>
    <message>
        <source>Add to Recipients List</source>
        <translation>Zur Empfängerliste hinzufügen</translation>
    </message>
    <message>
        <source>Moves the selected contacts to the recipients list.</source>
        <translation>Verschiebt die ausgewählten Kontakte in die Empfängerliste.</translation>
    </message>
    <message>
        <source>Remove from Recipients List</source>
        <translation>Aus der Empfängerliste entfernen</translation>
    </message>
    <message>
        <source>Moves the selected recipients back to the contacts list.</source>
        <translation>Verschiebt die ausgewählten Empfänger zurück in die Kontaktliste.</translation>
    </message>
    <message>
        <source>Search files</source>
        <translation>Dateien suchen</translation>
    </message>
    <message>
        <source>Type part of a file name and press Enter to select the next match.</source>
        <translation>Geben Sie einen Teil eines Dateinamens ein und drücken Sie die Eingabetaste, um den nächsten Treffer auszuwählen.</translation>
    </message>
    <message>
        <source>Find next</source>
        <translation>Weitersuchen</translation>
    </message>
    <message>
        <source>Selects the next file whose name contains the text of the search box.</source>
        <translation>Wählt die nächste Datei aus, deren Name den Text des Suchfelds enthält.</translation>
    </message>
    <message>
        <source>Files of the package</source>
        <translation>Dateien des Pakets</translation>
    </message>
    <message>
        <source>Delete removes the selected entries, Ctrl+I adds files, Ctrl+P shows the properties of the selected entry.</source>
        <translation>Entf entfernt die ausgewählten Einträge, Strg+I fügt Dateien hinzu, Strg+P zeigt die Eigenschaften des ausgewählten Eintrags.</translation>
    </message>
    <message>
        <source>Files and folders</source>
        <translation>Dateien und Ordner</translation>
    </message>
    <message>
        <source>Arrow keys move, Right opens a folder, Space selects or deselects the current item; Enter adds the selected items.</source>
        <translation>Die Pfeiltasten bewegen die Markierung, Pfeil nach rechts öffnet einen Ordner, die Leertaste wählt den aktuellen Eintrag aus oder ab; die Eingabetaste fügt die ausgewählten Einträge hinzu.</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>Encrypts the added files for the recipients into a new package. Alt+Down offers Encrypt and Email.</source>
        <translation>Verschlüsselt die hinzugefügten Dateien für die Empfänger in ein neues Paket. Alt+Pfeil nach unten bietet „Verschlüsseln und per E-Mail senden“ an.</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>Entschlüsseln</translation>
    </message>
    <message>
        <source>Extracts the files of the opened package into a folder.</source>
        <translation>Entpackt die Dateien des geöffneten Pakets in einen Ordner.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stops the running encryption or decryption.</source>
        <translation>Bricht die laufende Ver- oder Entschlüsselung ab.</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>Orte</translation>
    </message>
    <message>
        <source>Enter shows the place in the tree.</source>
        <translation>Eingabe zeigt den Ort in der Baumansicht.</translation>
    </message>
</context>
<context>
    <name>AddFilesDialog</name>
    <message>
        <source>Select Files or Folders to Add</source>
        <translation>Hinzuzufügende Dateien oder Ordner auswählen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open with Explorer</source>
        <translation>Im Dateimanager öffnen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>&amp;Folder:</source>
        <translation>&amp;Ordner:</translation>
    </message>
    <message>
        <source>Type or paste a folder or file and press Enter (Ctrl+L)</source>
        <translation>Ordner oder Datei eingeben oder einfügen und Eingabe drücken (Strg+L)</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>&amp;Nach oben</translation>
    </message>
    <message>
        <source>The folder that holds this one</source>
        <translation>Der Ordner, der diesen enthält</translation>
    </message>
    <message>
        <source>There is no file or folder %1.</source>
        <translation>Es gibt keine Datei und keinen Ordner %1.</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlicher Ordner</translation>
    </message>
</context>
<context>
    <name>BackupKeyDlg</name>
    <message>
        <source>Back Up Your Key</source>
        <translation>Eigenen Schlüssel sichern</translation>
    </message>
    <message>
        <source>Restore Your Key</source>
        <translation>Eigenen Schlüssel wiederherstellen</translation>
    </message>
    <message>
        <source>Your key and certificate will be saved in a file protected by this passphrase. Keep the file and the passphrase apart: together they are your identity.</source>
        <translation>Ihr Schlüssel und Ihr Zertifikat werden in einer Datei gespeichert, die durch diese Passphrase geschützt ist. Bewahren Sie Datei und Passphrase getrennt auf: Zusammen sind sie Ihre Identität.</translation>
    </message>
    <message>
        <source>Enter the passphrase of the backup.</source>
        <translation>Geben Sie die Passphrase der Sicherung ein.</translation>
    </message>
    <message>
        <source>Passphrase</source>
        <translation>Passphrase</translation>
    </message>
    <message>
        <source>Passphrase:</source>
        <translation>Passphrase:</translation>
    </message>
    <message>
        <source>Repeat the passphrase</source>
        <translation>Passphrase wiederholen</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>The passphrase must not be empty.</source>
        <translation>Die Passphrase darf nicht leer sein.</translation>
    </message>
    <message>
        <source>Passphrase: 1 character</source>
        <translation>Passphrase: 1 Zeichen</translation>
    </message>
    <message>
        <source>Passphrase: %1 characters</source>
        <translation>Passphrase: %1 Zeichen</translation>
    </message>
    <message>
        <source>Type it again below.</source>
        <translation>Geben Sie sie unten noch einmal ein.</translation>
    </message>
    <message>
        <source>The two passphrases differ.</source>
        <translation>Die beiden Passphrasen stimmen nicht überein.</translation>
    </message>
    <message>
        <source>Choose a passphrase of at least 8 characters.</source>
        <translation>Wählen Sie eine Passphrase mit mindestens 8 Zeichen.</translation>
    </message>
</context>
<context>
    <name>CertificateConcerns</name>
    <message>
        <source>The validity dates of this certificate cannot be read.</source>
        <translation>Die Gültigkeitsdaten dieses Zertifikats lassen sich nicht lesen.</translation>
    </message>
    <message>
        <source>This certificate is valid only from %1.</source>
        <translation>Dieses Zertifikat ist erst ab %1 gültig.</translation>
    </message>
    <message>
        <source>This certificate expired on %1.</source>
        <translation>Dieses Zertifikat ist am %1 abgelaufen.</translation>
    </message>
    <message>
        <source>The key of this certificate is weak (%1 bits): others may be able to read what you send to it.</source>
        <translation>Der Schlüssel dieses Zertifikats ist schwach (%1 Bit): Andere könnten lesen, was Sie dafür verschlüsseln.</translation>
    </message>
    <message>
        <source>%1 (expired)</source>
        <translation>%1 (abgelaufen)</translation>
    </message>
    <message>
        <source>%1 (not valid yet)</source>
        <translation>%1 (noch nicht gültig)</translation>
    </message>
    <message>
        <source>Encrypt for these recipients anyway?</source>
        <translation>Trotzdem für diese Empfänger verschlüsseln?</translation>
    </message>
    <message>
        <source>The key of this certificate is too weak (%1 bits): Parcelix needs at least %2 bits.</source>
        <translation>Der Schlüssel dieses Zertifikats ist zu schwach (%1 Bit): Parcelix braucht mindestens %2 Bit.</translation>
    </message>
    <message>
        <source>Add it anyway?</source>
        <translation>Trotzdem hinzufügen?</translation>
    </message>
    <message>
        <source>The name %1 looks like the contact %2.</source>
        <translation>Der Name %1 sieht aus wie der Kontakt %2.</translation>
    </message>
    <message>
        <source>The name is empty.</source>
        <translation>Der Name ist leer.</translation>
    </message>
    <message>
        <source>The name contains the control character %1.</source>
        <translation>Der Name enthält das Steuerzeichen %1.</translation>
    </message>
    <message>
        <source>The name contains the invisible character %1, which can hide or reorder what is shown.</source>
        <translation>Der Name enthält das unsichtbare Zeichen %1, das Angezeigtes verbergen oder umordnen kann.</translation>
    </message>
</context>
<context>
    <name>CertificateRenewal</name>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>&amp;Renew Your Certificate...</source>
        <translation>Eigenes &amp;Zertifikat erneuern…</translation>
    </message>
    <message>
        <source>Your certificate expired on %1: your contacts may no longer encrypt for you.</source>
        <translation>Ihr Zertifikat ist am %1 abgelaufen: Ihre Kontakte können womöglich nicht mehr für Sie verschlüsseln.</translation>
    </message>
    <message>
        <source>Your certificate expires on %1: after that your contacts may no longer encrypt for you.</source>
        <translation>Ihr Zertifikat läuft am %1 ab: Danach können Ihre Kontakte womöglich nicht mehr für Sie verschlüsseln.</translation>
    </message>
    <message>
        <source>Renewing it keeps your key, so every package made for you still opens. You can also renew it later with &quot;Renew Your Certificate...&quot; in the Parcelix menu.</source>
        <translation>Beim Erneuern bleibt Ihr Schlüssel erhalten, daher lässt sich jedes für Sie erstellte Paket weiterhin öffnen. Sie können es auch später mit „Eigenes Zertifikat erneuern…“ im Menü Parcelix erneuern.</translation>
    </message>
    <message>
        <source>Renew Now</source>
        <translation>Jetzt erneuern</translation>
    </message>
    <message>
        <source>Your certificate could not be renewed:
%1</source>
        <translation>Ihr Zertifikat konnte nicht erneuert werden:
%1</translation>
    </message>
    <message>
        <source>Your certificate was renewed (same key, valid until %1).</source>
        <translation>Ihr Zertifikat wurde erneuert (derselbe Schlüssel, gültig bis %1).</translation>
    </message>
    <message>
        <source>Send your new key file to your contacts: importing it updates your certificate with them and keeps what they noted about you.</source>
        <translation>Senden Sie Ihre neue Schlüsseldatei an Ihre Kontakte: Beim Importieren wird Ihr Zertifikat bei ihnen aktualisiert, und was sie über Sie notiert haben, bleibt erhalten.</translation>
    </message>
    <message>
        <source>Email Your Key...</source>
        <translation>Eigenen Schlüssel per E-Mail senden…</translation>
    </message>
</context>
<context>
    <name>CompletionNotice</name>
    <message>
        <source>The process of </source>
        <translation>Die </translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>Decryption</source>
        <translation>Entschlüsselung</translation>
    </message>
    <message>
        <source> has been completed </source>
        <translation> wurde </translation>
    </message>
    <message>
        <source>Successfully.</source>
        <translation>erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Unsuccessfully.</source>
        <translation>nicht erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Add Sender to Contacts...</source>
        <translation>Absender zu den Kontakten hinzufügen…</translation>
    </message>
    <message>
        <source>
Click for more details.</source>
        <translation>
Klicken Sie hier für weitere Details.</translation>
    </message>
    <message>
        <source>Done!</source>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>The package was created, but no mail program could be started to send it. The package is here:
%1</source>
        <translation>Das Paket wurde erstellt, aber es konnte kein E-Mail-Programm gestartet werden, um es zu senden. Das Paket liegt hier:
%1</translation>
    </message>
</context>
<context>
    <name>ContactActionMan</name>
    <message>
        <source>Add to Recipients List</source>
        <translation>Zur Empfängerliste hinzufügen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Remove Contact</source>
        <translation>Kontakt entfernen</translation>
    </message>
    <message>
        <source>Open Contact Key File Name.</source>
        <translation>Kontaktschlüsseldatei öffnen.</translation>
    </message>
    <message>
        <source>Parcelix Key Files (*.pxak)</source>
        <translation>Parcelix-Schlüsseldateien (*.pxak)</translation>
    </message>
    <message>
        <source>Export Contact Key to File.</source>
        <translation>Kontaktschlüssel in Datei exportieren.</translation>
    </message>
    <message>
        <source>Contact exported successfully.</source>
        <translation>Kontakt erfolgreich exportiert.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Are you sure you want to remove this contact?</source>
        <translation>Möchten Sie diesen Kontakt wirklich entfernen?</translation>
    </message>
    <message>
        <source>Contact already exists. Please select another contact key file.</source>
        <translation>Der Kontakt ist bereits vorhanden. Bitte wählen Sie eine andere Kontaktschlüsseldatei.</translation>
    </message>
    <message>
        <source>Add Contact Details</source>
        <translation>Kontaktdetails hinzufügen</translation>
    </message>
    <message>
        <source>Contact added successfully.</source>
        <translation>Kontakt erfolgreich hinzugefügt.</translation>
    </message>
    <message>
        <source>This key file&apos;s name contains characters that cannot be shown.</source>
        <translation>Der Name in dieser Schlüsseldatei enthält Zeichen, die nicht angezeigt werden können.</translation>
    </message>
    <message>
        <source>This key file does not hold an RSA key; Parcelix cannot encrypt for it.</source>
        <translation>Diese Schlüsseldatei enthält keinen RSA-Schlüssel; Parcelix kann nicht für sie verschlüsseln.</translation>
    </message>
    <message>
        <source>Add New Contact...</source>
        <translation>Neuen Kontakt hinzufügen…</translation>
    </message>
    <message>
        <source>Export Contact...</source>
        <translation>Kontakt exportieren…</translation>
    </message>
    <message>
        <source>Contact Details...</source>
        <translation>Kontaktdetails…</translation>
    </message>
    <message>
        <source>This file holds no certificate that Parcelix can use.</source>
        <translation>Diese Datei enthält kein Zertifikat, das Parcelix verwenden kann.</translation>
    </message>
    <message>
        <source>The certificate of %1 could not be updated.</source>
        <translation>Das Zertifikat von %1 konnte nicht aktualisiert werden.</translation>
    </message>
    <message>
        <source>Updated the certificate of %1 (same key, valid until %2).</source>
        <translation>Das Zertifikat von %1 wurde aktualisiert (derselbe Schlüssel, gültig bis %2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; (%2)</source>
        <translation>„%1“ (%2)</translation>
    </message>
    <message>
        <source>These contacts could not be removed:</source>
        <translation>Diese Kontakte konnten nicht entfernt werden:</translation>
    </message>
    <message>
        <source>The contact &quot;%1&quot; could not be added (%2).</source>
        <translation>Der Kontakt „%1“ konnte nicht hinzugefügt werden (%2).</translation>
    </message>
    <message>
        <source>The contact &quot;%1&quot; could not be exported to %2 (%3).</source>
        <translation>Der Kontakt „%1“ konnte nicht nach %2 exportiert werden (%3).</translation>
    </message>
</context>
<context>
    <name>ContactDetailsDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Contact Name</source>
        <translation>Kontaktname</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>Organisation</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>Fingerprint (SHA-256)</source>
        <translation>Fingerabdruck (SHA-256)</translation>
    </message>
    <message>
        <source>Compare this fingerprint with the one the sender reads to you before you trust the key.</source>
        <translation>Vergleichen Sie diesen Fingerabdruck mit dem, den Ihnen der Absender vorliest, bevor Sie dem Schlüssel vertrauen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Contact details for - </source>
        <translation>Kontaktdetails für - </translation>
    </message>
    <message>
        <source>&amp;Copy Fingerprint</source>
        <translation>Fingerabdruck &amp;kopieren</translation>
    </message>
</context>
<context>
    <name>ContactListItem</name>
    <message>
        <source>First Name:</source>
        <translation>Vorname:</translation>
    </message>
    <message>
        <source>Last Name:</source>
        <translation>Nachname:</translation>
    </message>
    <message>
        <source>Organization:</source>
        <translation>Organisation:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Comments:</source>
        <translation>Kommentare:</translation>
    </message>
</context>
<context>
    <name>ContactPanel</name>
    <message>
        <source>Type here to search</source>
        <translation>Zum Suchen hier tippen</translation>
    </message>
    <message>
        <source>Add to Recipients List</source>
        <translation>Zur Empfängerliste hinzufügen</translation>
    </message>
    <message>
        <source>Remove from Recipients List</source>
        <translation>Aus der Empfängerliste entfernen</translation>
    </message>
</context>
<context>
    <name>CrashReports</name>
    <message>
        <source>The crash report of %1 %2 is attached.</source>
        <translation>Der Absturzbericht von %1 %2 ist angehängt.</translation>
    </message>
    <message>
        <source>%1 Support</source>
        <translation>%1-Support</translation>
    </message>
    <message>
        <source>Parcelix closed unexpectedly the last time it ran, and a crash report was saved.

Do you want to send it to the Parcelix support team by e-mail? The report holds the program&apos;s version, the cause of the crash and the names of the program functions that were running; your settings file is attached to it. You can look at everything in your mail program before it is sent.</source>
        <translation>Parcelix wurde beim letzten Mal unerwartet beendet, und ein Absturzbericht wurde gespeichert.

Möchten Sie ihn per E-Mail an das Parcelix-Supportteam senden? Der Bericht enthält die Programmversion, die Absturzursache und die Namen der Programmfunktionen, die gerade liefen; Ihre Einstellungsdatei ist angehängt. Sie können sich alles in Ihrem E-Mail-Programm ansehen, bevor es gesendet wird.</translation>
    </message>
    <message>
        <source>No mail program could be started. The crash report is kept in the folder:
%1</source>
        <translation>Es konnte kein E-Mail-Programm gestartet werden. Der Absturzbericht liegt im Ordner:
%1</translation>
    </message>
</context>
<context>
    <name>EncryptButton</name>
    <message>
        <source>Encrypt and Email</source>
        <translation>Verschlüsseln und per E-Mail senden</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>Entschlüsseln</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>FileListDlg</name>
    <message>
        <source>File List to Encrypt</source>
        <translation>Liste der zu verschlüsselnden Dateien</translation>
    </message>
    <message>
        <source>Type here to search</source>
        <translation>Zum Suchen hier tippen</translation>
    </message>
    <message>
        <source>exe</source>
        <translation>exe</translation>
    </message>
    <message>
        <source>Add Files...</source>
        <translation>Dateien hinzufügen…</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Adding Files...</source>
        <translation>Dateien werden hinzugefügt…</translation>
    </message>
    <message>
        <source>Find in Files</source>
        <translation>In Dateien suchen</translation>
    </message>
    <message>
        <source>File list is empty</source>
        <translation>Die Dateiliste ist leer</translation>
    </message>
    <message>
        <source>No results found for: &quot;</source>
        <translation>Keine Ergebnisse gefunden für: &quot;</translation>
    </message>
</context>
<context>
    <name>IdentityRestore</name>
    <message>
        <source>The file is not a key backup, or it is damaged.</source>
        <translation>Die Datei ist keine Schlüsselsicherung oder ist beschädigt.</translation>
    </message>
    <message>
        <source>The backup holds no private key for its certificate.</source>
        <translation>Die Sicherung enthält keinen privaten Schlüssel zu ihrem Zertifikat.</translation>
    </message>
    <message>
        <source>The backup holds a kind of key Parcelix cannot use.</source>
        <translation>Die Sicherung enthält eine Schlüsselart, die Parcelix nicht verwenden kann.</translation>
    </message>
    <message>
        <source>The backup&apos;s certificate has no name Parcelix can use.</source>
        <translation>Das Zertifikat der Sicherung hat keinen Namen, den Parcelix verwenden kann.</translation>
    </message>
    <message>
        <source>A different key is already kept under the backup&apos;s name. It is never replaced.</source>
        <translation>Unter dem Namen der Sicherung ist bereits ein anderer Schlüssel gespeichert. Er wird nie ersetzt.</translation>
    </message>
    <message>
        <source>Your identity could not be restored:
%1</source>
        <translation>Ihre Identität konnte nicht wiederhergestellt werden:
%1</translation>
    </message>
    <message>
        <source>Restore Your Key</source>
        <translation>Eigenen Schlüssel wiederherstellen</translation>
    </message>
    <message>
        <source>Key Backup (*.p12 *.pfx);;All Files (*)</source>
        <translation>Schlüsselsicherung (*.p12 *.pfx);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Enter the passphrase of the backup %1.</source>
        <translation>Geben Sie die Passphrase der Sicherung %1 ein.</translation>
    </message>
    <message>
        <source>The passphrase is wrong (or the backup is damaged). Please try again.</source>
        <translation>Die Passphrase ist falsch (oder die Sicherung ist beschädigt). Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>This backup holds the key of %1, not the key of your identity %2. Nothing was changed.</source>
        <translation>Diese Sicherung enthält den Schlüssel von %1, nicht den Schlüssel Ihrer Identität %2. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Your private key is not missing its keyring secret, so this backup is not needed. Nothing was changed.</source>
        <translation>Ihrem privaten Schlüssel fehlt sein Geheimnis im Schlüsselbund nicht, diese Sicherung wird also nicht gebraucht. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Your private key was restored from the backup: packages made for you open again.</source>
        <translation>Ihr privater Schlüssel wurde aus der Sicherung wiederhergestellt: Für Sie erstellte Pakete lassen sich wieder öffnen.</translation>
    </message>
    <message>
        <source>The key of your identity %1 is on the smart card or token &apos;%2&apos;. Restoring this backup moves your identity off the token to the key in the backup, kept on this computer. Packages made only for the key on the token will no longer open here; nothing on the token changes.

Move your identity off the token?</source>
        <translation>Der Schlüssel Ihrer Identität %1 liegt auf der Chipkarte oder dem Token „%2“. Wenn Sie diese Sicherung wiederherstellen, verlässt Ihre Identität das Token und verwendet den Schlüssel aus der Sicherung, der auf diesem Computer aufbewahrt wird. Pakete, die nur für den Schlüssel auf dem Token erstellt wurden, lassen sich hier dann nicht mehr öffnen; auf dem Token ändert sich nichts.

Soll Ihre Identität das Token verlassen?</translation>
    </message>
    <message>
        <source>Your identity %1 now uses the key from the backup: packages made for it open again.</source>
        <translation>Ihre Identität %1 verwendet jetzt den Schlüssel aus der Sicherung: Pakete für diesen Schlüssel lassen sich wieder öffnen.</translation>
    </message>
</context>
<context>
    <name>KeyProtection</name>
    <message>
        <source>Your private key is protected by your desktop keyring, which is locked or not running. Unlock it and try again.</source>
        <translation>Ihr privater Schlüssel ist durch Ihren Schlüsselbund geschützt, der gesperrt ist oder nicht läuft. Entsperren Sie ihn und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Your private key is protected by your desktop keyring, which no longer holds its secret. The key cannot be recovered without a backup: use &quot;Restore From Backup...&quot;.</source>
        <translation>Ihr privater Schlüssel ist durch Ihren Schlüsselbund geschützt, der sein Geheimnis nicht mehr enthält. Ohne eine Sicherung lässt sich der Schlüssel nicht wiederherstellen: Verwenden Sie „Aus Sicherung wiederherstellen…“.</translation>
    </message>
    <message>
        <source>No desktop keyring was found, so your private key is stored unprotected in a file in %1: anyone with a copy of that file has your key.</source>
        <translation>Es wurde kein Schlüsselbund gefunden, daher ist Ihr privater Schlüssel ungeschützt in einer Datei in %1 gespeichert: Wer eine Kopie dieser Datei hat, hat Ihren Schlüssel.</translation>
    </message>
    <message>
        <source>Your private key is stored in a plain file: anyone with a copy of it (a backup, a synced folder, a lost disk) has your key.

A desktop keyring runs on this computer. Do you want your key to be protected by it? The key file is then encrypted with a secret the keyring keeps, and opens only while the keyring is unlocked. It does not protect the key from programs running as you.</source>
        <translation>Ihr privater Schlüssel ist in einer ungeschützten Datei gespeichert: Wer eine Kopie davon hat (eine Sicherung, ein synchronisierter Ordner, eine verlorene Festplatte), hat Ihren Schlüssel.

Auf diesem Computer läuft ein Schlüsselbund. Möchten Sie Ihren Schlüssel durch ihn schützen? Die Schlüsseldatei wird dann mit einem Geheimnis verschlüsselt, das der Schlüsselbund verwahrt, und lässt sich nur öffnen, solange der Schlüsselbund entsperrt ist. Vor Programmen, die unter Ihrem Benutzer laufen, schützt das den Schlüssel nicht.</translation>
    </message>
    <message>
        <source>Protect My Key</source>
        <translation>Schlüssel schützen</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Jetzt nicht</translation>
    </message>
    <message>
        <source>Your private key is now protected by your desktop keyring.</source>
        <translation>Ihr privater Schlüssel ist jetzt durch Ihren Schlüsselbund geschützt.</translation>
    </message>
    <message>
        <source>The desktop keyring did not take the key&apos;s secret (it may be locked).</source>
        <translation>Der Schlüsselbund hat das Geheimnis des Schlüssels nicht angenommen (vielleicht ist er gesperrt).</translation>
    </message>
    <message>
        <source>Your private key could not be protected by the desktop keyring and is kept as it was.
%1</source>
        <translation>Ihr privater Schlüssel konnte nicht durch den Schlüsselbund geschützt werden und bleibt, wie er war.
%1</translation>
    </message>
    <message>
        <source>Restore From Backup...</source>
        <translation>Aus Sicherung wiederherstellen…</translation>
    </message>
    <message>
        <source>A backup of an earlier key file of your identity can take the token&apos;s place: use &quot;Restore From Backup...&quot;.</source>
        <translation>Eine Sicherung einer früheren Schlüsseldatei Ihrer Identität kann an die Stelle des Tokens treten: Verwenden Sie „Aus Sicherung wiederherstellen…“.</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation>an ihrer Stelle steht ein Ordner</translation>
    </message>
    <message>
        <source>the key folder &apos;%1&apos; is not a folder</source>
        <translation>der Schlüsselordner „%1“ ist kein Ordner</translation>
    </message>
    <message>
        <source>Your key file &apos;%1&apos; is missing.</source>
        <translation>Ihre Schlüsseldatei „%1“ fehlt.</translation>
    </message>
    <message>
        <source>Your key file &apos;%1&apos; cannot be read (%2).</source>
        <translation>Ihre Schlüsseldatei „%1“ kann nicht gelesen werden (%2).</translation>
    </message>
    <message>
        <source>Your key file &apos;%1&apos; is damaged.</source>
        <translation>Ihre Schlüsseldatei „%1“ ist beschädigt.</translation>
    </message>
    <message>
        <source>Restore your key from your key backup.</source>
        <translation>Stellen Sie Ihren Schlüssel aus Ihrer Schlüsselsicherung wieder her.</translation>
    </message>
    <message>
        <source>Your private key is stored unprotected in a file in %1: anyone with a copy of that file has your key.</source>
        <translation>Ihr privater Schlüssel ist ungeschützt in einer Datei in %1 gespeichert: Wer eine Kopie dieser Datei hat, hat Ihren Schlüssel.</translation>
    </message>
    <message>
        <source>The desktop keyring was not unlocked.</source>
        <translation>Der Schlüsselbund wurde nicht entsperrt.</translation>
    </message>
    <message>
        <source>Your private key is stored unprotected in a file in %1 for now. Try again to protect it with the keyring?</source>
        <translation>Ihr privater Schlüssel ist vorerst ungeschützt in einer Datei in %1 gespeichert. Erneut versuchen, ihn mit dem Schlüsselbund zu schützen?</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
</context>
<context>
    <name>KeyringWait</name>
    <message>
        <source>Waiting for your desktop keyring. If it asks for your password, enter it there.</source>
        <translation>Warten auf Ihren Schlüsselbund. Wenn er nach Ihrem Passwort fragt, geben Sie es dort ein.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>MailHandOver</name>
    <message>
        <source>Emailing: </source>
        <translation>E-Mail: </translation>
    </message>
    <message>
        <source>These recipients were left out of the mail because their e-mail address is missing or not valid; add them in your mail program:
%1</source>
        <translation>Diese Empfänger wurden nicht in die E-Mail übernommen, weil ihre E-Mail-Adresse fehlt oder ungültig ist; fügen Sie sie in Ihrem E-Mail-Programm hinzu:
%1</translation>
    </message>
    <message>
        <source>An error occurred during sending contact key file.</source>
        <translation>Beim Senden der Kontaktschlüsseldatei ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source> Key File.</source>
        <translation> – Schlüsseldatei.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Parcelix</source>
        <translation>Parcelix</translation>
    </message>
    <message>
        <source>Selected Recipients:</source>
        <translation>Ausgewählte Empfänger:</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+N</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Ctrl+V</translation>
    </message>
    <message>
        <source>Remove contact</source>
        <translation>Kontakt entfernen</translation>
    </message>
    <message>
        <source>Drop &lt;b&gt;Files&lt;/b&gt; or &lt;b&gt;Package&lt;/b&gt; Here</source>
        <translation>&lt;b&gt;Dateien&lt;/b&gt; oder &lt;b&gt;Paket&lt;/b&gt; hier ablegen</translation>
    </message>
    <message>
        <source>Press &lt;b&gt;Decrypt&lt;/b&gt; Button to Extract Files</source>
        <translation>Auf &lt;b&gt;Entschlüsseln&lt;/b&gt; klicken, um die Dateien zu entpacken</translation>
    </message>
    <message>
        <source>&lt;b&gt;Double-Click&lt;/b&gt; Here to View Files</source>
        <translation>Hier &lt;b&gt;doppelklicken&lt;/b&gt;, um die Dateien anzuzeigen</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>The list of Recipients is empty. Choose who you want to encrypt files for by adding their contacts to Recipients list</source>
        <translation>Die Empfängerliste ist leer. Wählen Sie, für wen Sie Dateien verschlüsseln möchten, indem Sie deren Kontakte zur Empfängerliste hinzufügen</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Available Recipients:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Verfügbare Empfänger:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>P&amp;arcelix</source>
        <translation>P&amp;arcelix</translation>
    </message>
    <message>
        <source>Pac&amp;kage</source>
        <translation>Pa&amp;ket</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Edit Your Profile...</source>
        <translation>Eigenes &amp;Profil bearbeiten…</translation>
    </message>
    <message>
        <source>E&amp;mail Your Key</source>
        <translation>Eigenen Schlüssel per E-&amp;Mail senden</translation>
    </message>
    <message>
        <source>&amp;Add New Contact...</source>
        <translation>&amp;Neuen Kontakt hinzufügen…</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;New...</source>
        <translation>&amp;Neu…</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen…</translation>
    </message>
    <message>
        <source>&amp;Add Files...</source>
        <translation>Dateien &amp;hinzufügen…</translation>
    </message>
    <message>
        <source>&amp;View Files...</source>
        <translation>Dateien &amp;anzeigen…</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Help &amp;Topics</source>
        <translation>&amp;Hilfethemen</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>&amp;Check for Updates</source>
        <translation>Nach &amp;Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>&amp;Give Us Feedback</source>
        <translation>&amp;Rückmeldung geben</translation>
    </message>
    <message>
        <source>&amp;About Parcelix</source>
        <translation>Ü&amp;ber Parcelix</translation>
    </message>
    <message>
        <source>&amp;Privacy Policy</source>
        <translation>&amp;Datenschutzerklärung</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Eigenschaften</translation>
    </message>
    <message>
        <source>The settings file %1 cannot be read (%2). Parcelix starts with its default settings, and changes to them cannot be saved.</source>
        <translation>Die Einstellungsdatei %1 kann nicht gelesen werden (%2). Parcelix startet mit den Standardeinstellungen; Änderungen daran können nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Options</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Start application when you log in.</source>
        <translation>Programm bei der Anmeldung starten.</translation>
    </message>
    <message>
        <source>Do not hide when minimized.</source>
        <translation>Beim Minimieren nicht ausblenden.</translation>
    </message>
    <message>
        <source>Automatically encrypt files for myself.</source>
        <translation>Dateien automatisch auch für mich verschlüsseln.</translation>
    </message>
    <message>
        <source>Do not notify when operation is completed.</source>
        <translation>Nach Abschluss eines Vorgangs nicht benachrichtigen.</translation>
    </message>
    <message>
        <source>Sign packages that I create.</source>
        <translation>Von mir erstellte Pakete signieren.</translation>
    </message>
</context>
<context>
    <name>OwnIdentity</name>
    <message>
        <source>A certificate cannot be made for this contact name. Please enter a name of 1 to 64 characters.</source>
        <translation>Für diesen Kontaktnamen kann kein Zertifikat erstellt werden. Bitte geben Sie einen Namen mit 1 bis 64 Zeichen ein.</translation>
    </message>
    <message>
        <source>Your identity certificate could not be created. Please try again.</source>
        <translation>Ihr Identitätszertifikat konnte nicht erstellt werden. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Enter Your Own Contact Information</source>
        <translation>Eigene Kontaktdaten eingeben</translation>
    </message>
    <message>
        <source>Restore From Backup...</source>
        <translation>Aus Sicherung wiederherstellen…</translation>
    </message>
    <message>
        <source>Use the key and certificate of a backup made earlier, so that packages made for you before open again.</source>
        <translation>Schlüssel und Zertifikat einer früher erstellten Sicherung verwenden, damit sich Pakete, die zuvor für Sie erstellt wurden, wieder öffnen lassen.</translation>
    </message>
    <message>
        <source>Use a key on a smart card or token...</source>
        <translation>Schlüssel auf Chipkarte oder Token verwenden…</translation>
    </message>
    <message>
        <source>Keep your key on a smart card or security token: packages are opened and signed on it, and the private key never leaves it.</source>
        <translation>Ihren Schlüssel auf einer Chipkarte oder einem Sicherheitstoken halten: Pakete werden darauf geöffnet und signiert, und der private Schlüssel verlässt es nie.</translation>
    </message>
    <message>
        <source>Your name and key let others send you packages that only you can open. Your private key never leaves this computer or your card.</source>
        <translation>Mit Ihrem Namen und Schlüssel können andere Ihnen Pakete senden, die nur Sie öffnen können. Ihr privater Schlüssel verlässt nie diesen Computer oder Ihre Karte.</translation>
    </message>
    <message>
        <source>Enter a contact name to continue.</source>
        <translation>Geben Sie einen Kontaktnamen ein, um fortzufahren.</translation>
    </message>
</context>
<context>
    <name>OwnKeyActions</name>
    <message>
        <source>&amp;Back Up Your Key...</source>
        <translation>Eigenen Schlüssel &amp;sichern…</translation>
    </message>
    <message>
        <source>There is no key of your own to back up.</source>
        <translation>Es gibt keinen eigenen Schlüssel, der gesichert werden könnte.</translation>
    </message>
    <message>
        <source>Your key is on the smart card or token &apos;%1&apos; and cannot be backed up: it never leaves the token. Your certificate can be saved with Export Contact Key to File.</source>
        <translation>Ihr Schlüssel liegt auf der Chipkarte oder dem Token „%1“ und kann nicht gesichert werden: Er verlässt das Token nie. Ihr Zertifikat können Sie mit „Kontaktschlüssel in Datei exportieren“ speichern.</translation>
    </message>
    <message>
        <source>Back Up Your Key</source>
        <translation>Eigenen Schlüssel sichern</translation>
    </message>
    <message>
        <source>Key Backup (*.p12)</source>
        <translation>Schlüsselsicherung (*.p12)</translation>
    </message>
    <message>
        <source>Your key could not be saved to %1:
%2</source>
        <translation>Ihr Schlüssel konnte nicht unter %1 gespeichert werden:
%2</translation>
    </message>
    <message>
        <source>Your key was saved to %1.
Keep this file and its passphrase apart: together they are your identity.</source>
        <translation>Ihr Schlüssel wurde unter %1 gespeichert.
Bewahren Sie diese Datei und ihre Passphrase getrennt auf: Zusammen sind sie Ihre Identität.</translation>
    </message>
    <message>
        <source>Your identity is ready. Its key is the one thing that cannot be made again: if this computer or its disk is lost, no package made for you can be opened without it.</source>
        <translation>Ihre Identität ist bereit. Ihr Schlüssel ist das Einzige, das sich nicht neu erstellen lässt: Geht dieser Computer oder seine Festplatte verloren, kann ohne ihn kein Paket mehr geöffnet werden, das für Sie erstellt wurde.</translation>
    </message>
    <message>
        <source>Do you want to back up your key now? You can do it later with &quot;Back Up Your Key...&quot; in the Parcelix menu.</source>
        <translation>Möchten Sie Ihren Schlüssel jetzt sichern? Sie können es auch später mit „Eigenen Schlüssel sichern…“ im Menü Parcelix tun.</translation>
    </message>
    <message>
        <source>Before your key moves into the desktop keyring&apos;s protection, back it up: without the keyring&apos;s secret the protected key file cannot be opened, and a backup is then the only way back.

Do you want to back up your key now?</source>
        <translation>Sichern Sie Ihren Schlüssel, bevor er unter den Schutz des Schlüsselbunds kommt: Ohne das Geheimnis des Schlüsselbunds lässt sich die geschützte Schlüsseldatei nicht öffnen, und eine Sicherung ist dann der einzige Weg zurück.

Möchten Sie Ihren Schlüssel jetzt sichern?</translation>
    </message>
    <message>
        <source>Back Up Now</source>
        <translation>Jetzt sichern</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
</context>
<context>
    <name>PackagePropertiesDlg</name>
    <message>
        <source>Package Properties</source>
        <translation>Paketeigenschaften</translation>
    </message>
    <message>
        <source>Package:</source>
        <translation>Paket:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Recipients:</source>
        <translation>Empfänger:</translation>
    </message>
    <message>
        <source>Recipients</source>
        <translation>Empfänger</translation>
    </message>
    <message>
        <source>The people this package was made for</source>
        <translation>Die Personen, für die dieses Paket erstellt wurde</translation>
    </message>
    <message>
        <source>unknown recipient</source>
        <translation>unbekannter Empfänger</translation>
    </message>
    <message>
        <source> (you)</source>
        <translation> (Sie)</translation>
    </message>
    <message>
        <source>You are among the recipients: you can open this package.</source>
        <translation>Sie gehören zu den Empfängern: Sie können dieses Paket öffnen.</translation>
    </message>
    <message>
        <source>You are not among the recipients: you cannot open this package.</source>
        <translation>Sie gehören nicht zu den Empfängern: Sie können dieses Paket nicht öffnen.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>Only the recipients can see who signed this package.</source>
        <translation>Nur die Empfänger können sehen, wer dieses Paket signiert hat.</translation>
    </message>
    <message>
        <source>The signer is shown when you decrypt the package.</source>
        <translation>Wer das Paket signiert hat, wird beim Entschlüsseln gezeigt.</translation>
    </message>
    <message>
        <source>Sender:</source>
        <translation>Absender:</translation>
    </message>
    <message>
        <source>The package %1 cannot be opened.</source>
        <translation>Das Paket %1 kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>%1 is not a Parcelix package, or it is damaged.</source>
        <translation>%1 ist kein Parcelix-Paket oder ist beschädigt.</translation>
    </message>
</context>
<context>
    <name>PackageWorkflow</name>
    <message>
        <source>Adding Files...</source>
        <translation>Dateien werden hinzugefügt…</translation>
    </message>
    <message>
        <source>Save Parcelix Package as...</source>
        <translation>Parcelix-Paket speichern unter…</translation>
    </message>
    <message>
        <source>Parcelix Package File (*.pxa)</source>
        <translation>Parcelix-Paketdatei (*.pxa)</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 ist bereits vorhanden.
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Open Package File</source>
        <translation>Paketdatei öffnen</translation>
    </message>
    <message>
        <source>Select a folder to extract the files</source>
        <translation>Ordner zum Entpacken der Dateien wählen</translation>
    </message>
    <message>
        <source>Encryption...</source>
        <translation>Verschlüsselung…</translation>
    </message>
    <message>
        <source>Decryption...</source>
        <translation>Entschlüsselung…</translation>
    </message>
    <message>
        <source>Hashing...</source>
        <translation>Prüfsummenberechnung…</translation>
    </message>
    <message>
        <source>Writing File: </source>
        <translation>Datei wird geschrieben: </translation>
    </message>
    <message>
        <source>This file is not a valid Parcelix package file.</source>
        <translation>Diese Datei ist keine gültige Parcelix-Paketdatei.</translation>
    </message>
    <message>
        <source>The package cannot be decrypted. You are not in the list of recipients who can view the files, you will not be able to access it.</source>
        <translation>Das Paket kann nicht entschlüsselt werden. Sie stehen nicht in der Liste der Empfänger, die die Dateien ansehen dürfen; Sie können nicht darauf zugreifen.</translation>
    </message>
    <message>
        <source>An error occurred while processing:&lt;br&gt;</source>
        <translation>Bei der Verarbeitung ist ein Fehler aufgetreten:&lt;br&gt;</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>%1 files in the destination folder will be replaced.</source>
        <translation>%1 Dateien im Zielordner werden ersetzt.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>Beide behalten</translation>
    </message>
    <message>
        <source>This package is signed in the name of your contact %1, but with another key (fingerprint %2). Extract its files?</source>
        <translation>Dieses Paket ist im Namen Ihres Kontakts %1 signiert, aber mit einem anderen Schlüssel (Fingerabdruck %2). Seine Dateien entpacken?</translation>
    </message>
    <message>
        <source>This package is signed by someone who is not among your contacts (fingerprint %1). Extract its files?</source>
        <translation>Dieses Paket ist von jemandem signiert, der nicht unter Ihren Kontakten ist (Fingerabdruck %1). Seine Dateien entpacken?</translation>
    </message>
    <message>
        <source>Two files would be stored in the package as %1:
%2
%3
Remove one of them, or add them from different folders.</source>
        <translation>Zwei Dateien würden im Paket als %1 gespeichert:
%2
%3
Entfernen Sie eine davon oder fügen Sie sie aus verschiedenen Ordnern hinzu.</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen…</translation>
    </message>
    <message>
        <source>Waiting for your desktop keyring…</source>
        <translation>Warten auf Ihren Schlüsselbund…</translation>
    </message>
    <message>
        <source>Extracting Files...</source>
        <translation>Dateien werden entpackt…</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>%1 of %2 (%3%)</source>
        <translation>%1 von %2 (%3 %)</translation>
    </message>
    <message>
        <source>An operation is running. Stop it and quit?</source>
        <translation>Ein Vorgang läuft. Ihn abbrechen und beenden?</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>These folders hold your private keys or this program&apos;s own data and are never packed:
%1</source>
        <translation>Diese Ordner enthalten Ihre privaten Schlüssel oder die eigenen Daten des Programms und werden nie eingepackt:
%1</translation>
    </message>
    <message>
        <source>These folders could not be read, so nothing in them was added:
%1</source>
        <translation>Diese Ordner konnten nicht gelesen werden, daher wurde nichts aus ihnen hinzugefügt:
%1</translation>
    </message>
</context>
<context>
    <name>RecipientActionMan</name>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Contact Details...</source>
        <translation>Kontaktdetails…</translation>
    </message>
</context>
<context>
    <name>RepairNotice</name>
    <message>
        <source>The certificate store&apos;s index had lost the certificate of &quot;%1&quot;, which is listed in the store again.</source>
        <translation>Der Index des Zertifikatspeichers hatte das Zertifikat von „%1“ verloren; es ist im Speicher wieder aufgeführt.</translation>
    </message>
    <message>
        <source>The contact &quot;%1&quot; was missing from the contact list and is listed again.</source>
        <translation>Der Kontakt „%1“ fehlte in der Kontaktliste und ist wieder aufgeführt.</translation>
    </message>
    <message>
        <source>The contact list entry &quot;%1&quot; had no certificate any more and was taken out of the list.</source>
        <translation>Der Eintrag „%1“ der Kontaktliste hatte kein Zertifikat mehr und wurde aus der Liste genommen.</translation>
    </message>
    <message>
        <source>A certificate whose name cannot be shown was moved out of the certificate store to %1.</source>
        <translation>Ein Zertifikat, dessen Name sich nicht anzeigen lässt, wurde aus dem Zertifikatspeicher nach %1 verschoben.</translation>
    </message>
    <message>
        <source>The certificate store holds none of the contact list&apos;s certificates; the list was moved to %1.</source>
        <translation>Der Zertifikatspeicher enthält keines der Zertifikate der Kontaktliste; die Liste wurde nach %1 verschoben.</translation>
    </message>
    <message>
        <source>The certificate file %1 cannot be read (%2). Its contact stays in the contact list and is shown again once the file can be read.</source>
        <translation>Die Zertifikatsdatei %1 kann nicht gelesen werden (%2). Ihr Kontakt bleibt in der Kontaktliste und wird wieder angezeigt, sobald die Datei lesbar ist.</translation>
    </message>
    <message>
        <source>Parcelix found its contact list and its certificate store out of step and repaired them. No certificate was deleted.

</source>
        <translation>Parcelix hat festgestellt, dass Kontaktliste und Zertifikatspeicher nicht übereinstimmten, und hat sie repariert. Kein Zertifikat wurde gelöscht.

</translation>
    </message>
    <message>
        <source>Parcelix found its contact list and its certificate store out of step, but its data folder %1 cannot be written (%2): the contacts are shown repaired for this run only, and the repair was not saved.</source>
        <translation>Parcelix hat festgestellt, dass Kontaktliste und Zertifikatspeicher nicht übereinstimmten, aber sein Datenordner %1 kann nicht beschrieben werden (%2): Die Kontakte werden nur für diese Sitzung repariert angezeigt, die Reparatur wurde nicht gespeichert.</translation>
    </message>
</context>
<context>
    <name>SearchingDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt;&quot;&gt;Searching...&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:10pt;&quot;&gt;Suche läuft…&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SenderLine</name>
    <message>
        <source>Add Sender to Contacts...</source>
        <translation>Absender zu den Kontakten hinzufügen…</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>The signer is shown when you decrypt the package.</source>
        <translation>Wer das Paket signiert hat, wird beim Entschlüsseln angezeigt.</translation>
    </message>
</context>
<context>
    <name>SignatureText</name>
    <message>
        <source>Signed by %1.</source>
        <translation>Signiert von %1.</translation>
    </message>
    <message>
        <source>Signed by %1, who is not among your contacts (fingerprint %2).</source>
        <translation>Signiert von %1, nicht unter Ihren Kontakten (Fingerabdruck %2).</translation>
    </message>
    <message>
        <source>Warning: signed in the name of your contact %1, but the sender&apos;s key is not the one stored for that contact (fingerprint %2). Someone else may have made this package.</source>
        <translation>Warnung: im Namen Ihres Kontakts %1 signiert, aber der Schlüssel des Absenders ist nicht der für diesen Kontakt gespeicherte (Fingerabdruck %2). Jemand anderes könnte dieses Paket erstellt haben.</translation>
    </message>
    <message>
        <source>This package is not signed: its sender cannot be confirmed.</source>
        <translation>Dieses Paket ist nicht signiert: Sein Absender lässt sich nicht bestätigen.</translation>
    </message>
    <message>
        <source>The package is not signed: your key was not at hand to sign it.</source>
        <translation>Das Paket ist nicht signiert: Ihr Schlüssel stand zum Signieren nicht bereit.</translation>
    </message>
    <message>
        <source>The signing time lies in the future.</source>
        <translation>Der Zeitpunkt der Signatur liegt in der Zukunft.</translation>
    </message>
    <message>
        <source>It was sent to a certificate of yours that is no longer kept.</source>
        <translation>Es wurde an ein Zertifikat von Ihnen gesendet, das nicht mehr aufbewahrt wird.</translation>
    </message>
    <message>
        <source>Signed by %1 on %2.</source>
        <translation>Signiert von %1 am %2.</translation>
    </message>
    <message>
        <source>Signed by %1 on %2, who is not among your contacts (fingerprint %3).</source>
        <translation>Signiert von %1 am %2, nicht unter Ihren Kontakten (Fingerabdruck %3).</translation>
    </message>
    <message>
        <source>Warning: signed in the name of your contact %1 on %2, but the sender&apos;s key is not the one stored for that contact (fingerprint %3). Someone else may have made this package.</source>
        <translation>Warnung: am %2 im Namen Ihres Kontakts %1 signiert, aber der Schlüssel des Absenders ist nicht der für diesen Kontakt gespeicherte (Fingerabdruck %3). Jemand anderes könnte dieses Paket erstellt haben.</translation>
    </message>
    <message>
        <source>Not yet checked against the content.</source>
        <translation>Noch nicht mit dem Inhalt abgeglichen.</translation>
    </message>
    <message>
        <source>The signer&apos;s key is weak (%1 bits).</source>
        <translation>Der Schlüssel des Absenders ist schwach (%1 Bit).</translation>
    </message>
    <message>
        <source>The signer&apos;s certificate was not valid when it signed.</source>
        <translation>Das Zertifikat des Absenders war beim Signieren nicht gültig.</translation>
    </message>
</context>
<context>
    <name>StartupCheck</name>
    <message>
        <source>An error occurred during application startup. Do you want to reset all changes that were made?</source>
        <translation>Beim Start des Programms ist ein Fehler aufgetreten. Möchten Sie alle vorgenommenen Änderungen zurücksetzen?</translation>
    </message>
    <message>
        <source>Parcelix cannot read its contact list or its certificate store. Yes moves them and the settings into the folder %1 and starts again with your key kept; nothing is deleted.</source>
        <translation>Parcelix kann seine Kontaktliste oder seinen Zertifikatspeicher nicht lesen. „Ja“ verschiebt sie und die Einstellungen in den Ordner %1 und beginnt neu; Ihr Schlüssel bleibt erhalten, nichts wird gelöscht.</translation>
    </message>
    <message>
        <source>Your data could not be moved to %1 (%2).</source>
        <translation>Ihre Daten konnten nicht nach %1 verschoben werden (%2).</translation>
    </message>
</context>
<context>
    <name>SystemReason</name>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>no space left on the device</source>
        <translation>kein Platz mehr auf dem Datenträger</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>das Dateisystem ist schreibgeschützt</translation>
    </message>
    <message>
        <source>there is no such file or folder</source>
        <translation>diese Datei oder dieser Ordner existiert nicht</translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation>an ihrer Stelle steht ein Ordner</translation>
    </message>
</context>
<context>
    <name>TokenChoiceDlg</name>
    <message>
        <source>Use a Key on a Smart Card or Token</source>
        <translation>Schlüssel auf Chipkarte oder Token verwenden</translation>
    </message>
    <message>
        <source>Choose the smart card or token that holds your key. A card with a certificate and its key serves as it is; on a token without one, a new key pair is made on the token for your contact name. The private key never leaves the token.</source>
        <translation>Wählen Sie die Chipkarte oder das Token mit Ihrem Schlüssel. Eine Karte mit Zertifikat und Schlüssel wird so verwendet, wie sie ist; auf einem Token ohne sie wird für Ihren Kontaktnamen ein neues Schlüsselpaar erzeugt. Der private Schlüssel verlässt das Token nie.</translation>
    </message>
    <message>
        <source>Or its PKCS#11 URI (for a module of its own):</source>
        <translation>Oder seine PKCS#11-URI (für ein eigenes Modul):</translation>
    </message>
    <message>
        <source>Look Again</source>
        <translation>Erneut suchen</translation>
    </message>
    <message>
        <source>This is not a PKCS#11 URI. It starts with &quot;pkcs11:&quot; and never holds the PIN.</source>
        <translation>Das ist keine PKCS#11-URI. Sie beginnt mit „pkcs11:“ und enthält nie die PIN.</translation>
    </message>
    <message>
        <source>No smart card or token was found. Insert it and choose Look Again, or enter its PKCS#11 URI.</source>
        <translation>Es wurde keine Chipkarte und kein Token gefunden. Stecken Sie sie ein und wählen Sie „Erneut suchen“, oder geben Sie ihre PKCS#11-URI ein.</translation>
    </message>
    <message>
        <source>This token holds no certificate of its own. Enter your contact name first: a new key pair and certificate are then made on the token for it.</source>
        <translation>Dieses Token enthält kein eigenes Zertifikat. Geben Sie zuerst Ihren Kontaktnamen ein: Dann werden dafür ein neues Schlüsselpaar und ein Zertifikat auf dem Token erstellt.</translation>
    </message>
    <message>
        <source>The certificate on this token is made out to another name than the contact name you entered.</source>
        <translation>Das Zertifikat auf diesem Token lautet auf einen anderen Namen als den eingegebenen Kontaktnamen.</translation>
    </message>
    <message>
        <source>A key for this name is already kept. Choose another contact name.</source>
        <translation>Für diesen Namen ist bereits ein Schlüssel vorhanden. Wählen Sie einen anderen Kontaktnamen.</translation>
    </message>
</context>
<context>
    <name>TokenPinDialog</name>
    <message>
        <source>Enter the PIN of the smart card or token &apos;%1&apos;.</source>
        <translation>Geben Sie die PIN der Chipkarte oder des Tokens „%1“ ein.</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Only one try is left.</source>
        <translation>Nur noch ein Versuch ist übrig.</translation>
    </message>
    <message>
        <source>Few tries are left.</source>
        <translation>Nur noch wenige Versuche sind übrig.</translation>
    </message>
</context>
<context>
    <name>TokenPrompts</name>
    <message>
        <source>Insert the smart card or token &apos;%1&apos; that holds your key.</source>
        <translation>Stecken Sie die Chipkarte oder das Token „%1“ mit Ihrem Schlüssel ein.</translation>
    </message>
</context>
<context>
    <name>TokenPrompts::WindowPinSource</name>
    <message>
        <source>Enter your PIN on the reader.</source>
        <translation>Geben Sie Ihre PIN am Lesegerät ein.</translation>
    </message>
</context>
<context>
    <name>WindowTray</name>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Übe&amp;r</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>When you press the Minimize Button, the application hides away in the System Tray.
To change this behavior select the - Parcelix-&gt;Options-&gt;&apos;Do not hide when minimized&apos; Menu Option.</source>
        <translation>Wenn Sie auf „Minimieren“ klicken, zieht sich das Programm in den Systembereich der Kontrollleiste zurück.
Um das zu ändern, wählen Sie im Menü Parcelix → Einstellungen die Option „Beim Minimieren nicht ausblenden.“</translation>
    </message>
</context>
</TS>
