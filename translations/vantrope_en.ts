<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>AutostartEntryFile</name>
    <message>
        <source>プログラムの場所「%1」にはログイン時の起動の設定に書けない文字があるため、ログイン時に起動するように設定できません</source>
        <translation>The program&apos;s path “%1” holds characters that a login entry cannot hold, so the program cannot be set to start at login</translation>
    </message>
    <message>
        <source>ログイン時の起動を設定できません: %1</source>
        <translation>Cannot set up starting at login: %1</translation>
    </message>
    <message>
        <source>ログイン時の起動を解除できません: %1</source>
        <translation>Cannot turn off starting at login: %1</translation>
    </message>
    <message>
        <source>「%1」にあるログイン時の起動の設定は Vantrope が書いたものではないため、変更せずにそのままにしました</source>
        <translation>The login entry at “%1” was not written by Vantrope and was left as it is</translation>
    </message>
</context>
<context>
    <name>ErrorDisplay</name>
    <message>
        <source>.</source>
        <comment>closes an error message that ends in words</comment>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>ErrorMessages</name>
    <message>
        <source>ポート番号 &apos;%1&apos; は 0 から 65535 の範囲にありません</source>
        <translation>The port number &apos;%1&apos; is not in the range 0 to 65535</translation>
    </message>
    <message>
        <source>送信先のポート番号が 0 です (&apos;%1&apos;)</source>
        <translation>The destination port number is 0 (&apos;%1&apos;)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; は整数ではありません</source>
        <translation>&apos;%1&apos; is not an integer</translation>
    </message>
    <message>
        <source>ファイル名 %1 はシフトJISで表せないため送れません</source>
        <translation>The file name %1 cannot be sent because Shift JIS cannot represent it</translation>
    </message>
    <message>
        <source>ファイル名 %1 は受信側で使えない文字を含むため送れません</source>
        <translation>The file name %1 cannot be sent because it contains characters the receiver cannot use</translation>
    </message>
    <message>
        <source>ファイル %1 は開けません。%2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
</context>
<context>
    <name>FileManagerScripts</name>
    <message>
        <source>Vantrope で送る</source>
        <translation>Send with Vantrope</translation>
    </message>
</context>
<context>
    <name>FirstStart</name>
    <message>
        <source>Vantrope は通知領域 (トレイ) のアイコンで動いています。</source>
        <translation>Vantrope is running as an icon in the notification area (tray).</translation>
    </message>
    <message>
        <source>Vantrope はこのウィンドウで動いています。</source>
        <translation>Vantrope is running in this window.</translation>
    </message>
    <message>
        <source>ポート %1 で受信しています。</source>
        <translation>It is receiving on port %1.</translation>
    </message>
    <message>
        <source>受信はしていません。設定で受信ポートを変えてください。</source>
        <translation>It is not receiving. Choose another receiving port in the settings.</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>two sentences in a row</comment>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>HistoryReasons</name>
    <message>
        <source>送信前に中止しました</source>
        <translation>Cancelled before it was sent</translation>
    </message>
    <message>
        <source>許可した送信元にないため拒否しました</source>
        <translation>Refused: not one of the allowed senders</translation>
    </message>
</context>
<context>
    <name>ListenerMessages</name>
    <message>
        <source>システムが選んだポート %1 で受信しています</source>
        <translation>Receiving on port %1, chosen by the system</translation>
    </message>
    <message>
        <source>ポート &apos;%1&apos; で受信を開始できません: %2</source>
        <translation>Cannot start receiving on port &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>ポート %1 で受信を続けます</source>
        <translation>Receiving continues on port %1</translation>
    </message>
</context>
<context>
    <name>MessageTexts</name>
    <message>
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message numerus="yes">
        <source>ほか %n 件</source>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>OptionMessages</name>
    <message>
        <source>IPv4・IPv6 のアドレス、CIDR の範囲 (192.168.1.0/24 など) または名前解決できるホスト名を、カンマで区切って指定します</source>
        <translation>IPv4 or IPv6 addresses, CIDR ranges (such as 192.168.1.0/24) or host names that resolve, separated by commas</translation>
    </message>
    <message>
        <source>replace (置き換える) または keep (両方残す) です</source>
        <translation>replace (replace the file) or keep (keep both)</translation>
    </message>
    <message>
        <source>0 (予約しない) から 1073741824 までの整数 (MiB) です</source>
        <translation>a whole number of MiB from 0 (no reserve) to 1073741824</translation>
    </message>
    <message>
        <source>ja (日本語)、en (英語) または auto (ロケールに従う) です</source>
        <translation>ja (Japanese), en (English) or auto (follow the locale)</translation>
    </message>
    <message>
        <source>1 または 0 です</source>
        <translation>1 or 0</translation>
    </message>
    <message>
        <source>%1=%2: 使える値は %3</source>
        <translation>%1=%2: allowed is %3</translation>
    </message>
    <message>
        <source>読めない値は既定値として扱います (AllowFrom では、その項目を除きます)</source>
        <translation>Values that cannot be read count as the default (in AllowFrom, that entry is left out)</translation>
    </message>
    <message>
        <source>受信オプションに使えない値があります</source>
        <translation>Some receiving options have values that cannot be used</translation>
    </message>
    <message>
        <source>%1 からの接続を拒否しました (許可されていない送信元)</source>
        <translation>Refused a connection from %1 (not an allowed sender)</translation>
    </message>
    <message>
        <source>このメッセージをクリックすると、この送信元を許可できます</source>
        <translation>Click this message to allow this sender</translation>
    </message>
    <message>
        <source>%1 からの受信を許可しますか?
受信オプションの「許可する送信元」(AllowFrom) に追加されます。</source>
        <translation>Allow files from %1?
The address is added to “Allowed senders” (AllowFrom) in the receiving options.</translation>
    </message>
</context>
<context>
    <name>PairingMessages</name>
    <message>
        <source>相手の端末でコードの一致が確認されませんでした</source>
        <translation>the peer&apos;s user did not confirm the codes</translation>
    </message>
    <message>
        <source>この端末でコードの一致が確認されませんでした</source>
        <translation>the codes were not confirmed here</translation>
    </message>
    <message>
        <source>時間内に応答がありませんでした</source>
        <translation>no answer came in time</translation>
    </message>
    <message>
        <source>相手は今ペアリングを受け付けていません</source>
        <translation>the peer takes no pairing request now</translation>
    </message>
    <message>
        <source>相手に接続できません</source>
        <translation>cannot connect to the peer</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>接続が途中で切れました</source>
        <translation>the connection broke off</translation>
    </message>
    <message>
        <source>%1 とペアリングしました</source>
        <translation>Paired with %1</translation>
    </message>
    <message>
        <source>%1 とのペアリングは成立しませんでした: %2</source>
        <translation>Not paired with %1: %2</translation>
    </message>
    <message>
        <source>ほかのペアリングが進行中です。終わってからもう一度お試しください</source>
        <translation>Another pairing is under way. Try again once it has ended.</translation>
    </message>
    <message>
        <source>この端末の鍵がないため、ペアリングできません: %1</source>
        <translation>This installation has no key, so it cannot pair: %1</translation>
    </message>
    <message>
        <source>%1 とのペアリングを解除しました</source>
        <translation>Unpaired from %1</translation>
    </message>
    <message>
        <source>%1 とのペアリングを解除できません: %2</source>
        <translation>Cannot unpair from %1: %2</translation>
    </message>
</context>
<context>
    <name>ReceiveMessages</name>
    <message numerus="yes">
        <source>%n 秒間データが届きませんでした</source>
        <translation>
            <numerusform>no data arrived for %n second</numerusform>
            <numerusform>no data arrived for %n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接続から %n 秒以内にファイル名が届きませんでした</source>
        <translation>
            <numerusform>no file name arrived within %n second of connecting</numerusform>
            <numerusform>no file name arrived within %n seconds of connecting</numerusform>
        </translation>
    </message>
    <message>
        <source>接続が切れました: %1</source>
        <translation>the connection broke: %1</translation>
    </message>
    <message>
        <source>受信を停止しました</source>
        <translation>receiving stopped</translation>
    </message>
    <message>
        <source>書き込めません: %1</source>
        <translation>cannot write: %1</translation>
    </message>
    <message>
        <source>ファイル名を付けられません: %1</source>
        <translation>cannot give the file its name: %1</translation>
    </message>
    <message>
        <source>ファイル名として使えません</source>
        <translation>not usable as a file name</translation>
    </message>
    <message>
        <source>ファイル名が長すぎます</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>ファイルを作成できません: %1</source>
        <translation>cannot create the file: %1</translation>
    </message>
    <message>
        <source>保存先フォルダ &quot;%1&quot; が存在するフォルダの絶対パスではありません</source>
        <translation>the save folder &quot;%1&quot; is not the absolute path of an existing folder</translation>
    </message>
    <message numerus="yes">
        <source>%n 秒以内に内容が届きませんでした</source>
        <translation>
            <numerusform>the content did not arrive within %n second</numerusform>
            <numerusform>the content did not arrive within %n seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>拒否したファイル名 &quot;%1&quot; の内容です</source>
        <translation>content of the refused file name &quot;%1&quot;</translation>
    </message>
    <message>
        <source>途中で終了した受信の残りです</source>
        <translation>left behind by a transfer that ended early</translation>
    </message>
    <message>
        <source>空き容量がディスクの予約 %1 を下回っています</source>
        <translation>the free space is below the disk reserve of %1</translation>
    </message>
    <message>
        <source>ディスクの予約 %1 に達しました</source>
        <translation>the disk reserve of %1 was reached</translation>
    </message>
    <message>
        <source>受信を拒否しました</source>
        <translation>File refused</translation>
    </message>
    <message>
        <source>%1 からのファイル名 &quot;%2&quot;: %3</source>
        <translation>File name &quot;%2&quot; from %1: %3</translation>
    </message>
    <message>
        <source>ファイル名を受信できませんでした</source>
        <translation>No file name received</translation>
    </message>
    <message>
        <source>ファイルの内容が届きませんでした</source>
        <translation>File content did not arrive</translation>
    </message>
    <message>
        <source>%1 からの %2: %3</source>
        <translation>%2 from %1: %3</translation>
    </message>
    <message>
        <source>受信データを破棄しました</source>
        <translation>Received data discarded</translation>
    </message>
    <message>
        <source>受信できなかった接続を閉じました</source>
        <translation>Connections closed unserved</translation>
    </message>
    <message numerus="yes">
        <source>%1 からの %n 件: %2</source>
        <translation>
            <numerusform>%n connection from %1: %2</numerusform>
            <numerusform>%n connections from %1: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>受信が完了しませんでした</source>
        <translation>Transfer incomplete</translation>
    </message>
    <message>
        <source>一時ファイルを削除しました</source>
        <translation>Temporary file removed</translation>
    </message>
    <message>
        <source>%1: %2 を失いました（%3）</source>
        <translation>%1: %2 lost (%3)</translation>
    </message>
    <message>
        <source>作成できるファイルの数 (空き iノード) が予約の %1 個を下回っています</source>
        <translation>the files the file system can still hold (its free inodes) are below the reserve of %1</translation>
    </message>
    <message>
        <source>%1: %2 を %3 に残しました（%4）</source>
        <translation>%1: %2 kept in %3 (%4)</translation>
    </message>
    <message>
        <source>%1 の %2: %3（%4）</source>
        <translation>%2 in %1: %3 (%4)</translation>
    </message>
    <message>
        <source>保存先フォルダの設定 (LocalDir) が設定ファイルから読める %1 バイトに達していて、それより長い分は切れています。&quot;%2&quot; は存在するフォルダではないため、どのファイルも受信を拒否します</source>
        <translation>the save folder (LocalDir) reaches the %1 bytes that the settings file keeps, and a longer one is cut there; &quot;%2&quot; is not an existing folder, so every file is refused</translation>
    </message>
    <message>
        <source>ペアリングしていない送信元が、ペアリング済みの &quot;%1&quot; のアドレスを使っています</source>
        <translation>An unpaired sender is using the address of the paired peer &quot;%1&quot;</translation>
    </message>
    <message>
        <source>ペアリング済みの相手からのみ受信します</source>
        <translation>Only paired peers may send</translation>
    </message>
    <message>
        <source>ペアリングしていない相手です (ペアリングを受け付けていません)</source>
        <translation>The peer is not paired (pairing requests are not being accepted)</translation>
    </message>
    <message>
        <source>別のペアリング要求を処理中です</source>
        <translation>Another pairing request is under way</translation>
    </message>
    <message numerus="yes">
        <source>同じ相手からのペアリング要求は %n 秒に 1 回までです</source>
        <translation>
            <numerusform>A peer may send one pairing request every %n second</numerusform>
            <numerusform>A peer may send one pairing request every %n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>TLS の接続処理がすでに %n 件進行中です</source>
        <translation>
            <numerusform>%n TLS handshake is already under way</numerusform>
            <numerusform>%n TLS handshakes are already under way</numerusform>
        </translation>
    </message>
    <message>
        <source>TLS の接続に失敗しました: %1</source>
        <translation>The TLS connection failed: %1</translation>
    </message>
    <message>
        <source>接続を拒否しました</source>
        <translation>Connection refused</translation>
    </message>
</context>
<context>
    <name>SaveFolder</name>
    <message>
        <source>フォルダ %1 がありません。作成しますか?</source>
        <translation>The folder %1 does not exist. Create it?</translation>
    </message>
    <message>
        <source>フォルダ %1 を作成できません: %2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
</context>
<context>
    <name>SendChooser</name>
    <message>
        <source>送信するフォルダ</source>
        <translation>Folder to Send</translation>
    </message>
    <message>
        <source>送信するファイル</source>
        <translation>Files to Send</translation>
    </message>
</context>
<context>
    <name>SendMessages</name>
    <message>
        <source>ホスト名からアドレスが得られません</source>
        <translation>The host name does not resolve to an address</translation>
    </message>
    <message>
        <source>フォルダの外を指すシンボリックリンクです</source>
        <translation>it is a symbolic link that leads out of the folder</translation>
    </message>
    <message>
        <source>それを含むフォルダを指すシンボリックリンクです</source>
        <translation>it is a symbolic link to a folder that holds it</translation>
    </message>
    <message>
        <source>ファイルでもフォルダでもありません (ソケット、FIFO、デバイス)</source>
        <translation>it is neither a file nor a folder (a socket, FIFO or device)</translation>
    </message>
    <message>
        <source>名前が UTF-8 ではありません</source>
        <translation>its name is not UTF-8</translation>
    </message>
    <message>
        <source>%1 は送っていません: %2</source>
        <translation>%1 was not sent: %2</translation>
    </message>
    <message>
        <source>送れない文字を _ に置き換えて送りますか?</source>
        <translation>Send these files with _ in place of the characters that cannot be sent?</translation>
    </message>
    <message numerus="yes">
        <source>%n 件中 %1 件を送信しました</source>
        <translation>
            <numerusform>Sent %1 of %n file</numerusform>
            <numerusform>Sent %1 of %n files</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 / %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>読めません。%1</source>
        <translation>cannot read it: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 に %n 件 (%2) を送信しました</source>
        <translation>
            <numerusform>Sent %n file (%2) to %1</numerusform>
            <numerusform>Sent %n files (%2) to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>この端末からの別の送信が %1 秒間進まなかったため、その終わりを待たずに送信しました</source>
        <translation>Another transfer from this machine made no progress for %1 s; sent without waiting for it to end</translation>
    </message>
    <message>
        <source>ファイル %1 は送れません。送信先 %2 に接続できません。%3</source>
        <translation>Cannot send the file %1: cannot connect to %2: %3</translation>
    </message>
    <message>
        <source>ファイル %1 の内容を送れません。名前を送った後、送信先 %2 に接続できません。%3</source>
        <translation>Cannot send the content of the file %1: its name went out, but connecting to %2 failed: %3</translation>
    </message>
    <message>
        <source>ファイル %1 は送れません。送信先 %2 への接続が切れました。%3</source>
        <translation>Cannot send the file %1: the connection to %2 broke: %3</translation>
    </message>
    <message>
        <source>ファイル %1 の送信が進まないため中止しました (%2 送信済み)</source>
        <translation>Sending the file %1 stopped because it made no progress (%2 sent)</translation>
    </message>
    <message>
        <source>ファイル %1 の送信が途中で止まりました (%2)。%3</source>
        <translation>Sending the file %1 broke off (%2): %3</translation>
    </message>
    <message>
        <source>ファイル %1 は読めません (%2 送信済み)。%3</source>
        <translation>Cannot read the file %1 (%2 sent): %3</translation>
    </message>
    <message>
        <source>ファイル %1 の送信を中止しました (%2 送信済み)</source>
        <translation>Sending the file %1 was cancelled (%2 sent)</translation>
    </message>
    <message>
        <source>ファイル %1 は送信先 %2 で保存されませんでした (%3 送信済み)。%4</source>
        <translation>The file %1 was not stored by %2 (%3 sent): %4</translation>
    </message>
    <message>
        <source>ファイル %1 は送信先 %2 で保存されませんでした (名前が受け付けられず、内容は送っていません)。%3</source>
        <translation>The file %1 was not stored by %2 (its name was refused, and its content was not sent): %3</translation>
    </message>
    <message>
        <source>ファイル %1 が送信中に変更されたため中止しました (%2 送信済み)</source>
        <translation>Sending the file %1 stopped because it changed while it was sent (%2 sent)</translation>
    </message>
    <message>
        <source>ファイル %1 は送れません</source>
        <translation>Cannot send the file %1</translation>
    </message>
    <message>
        <source>%1 (%2 として保存されました)</source>
        <translation>%1 (stored as %2)</translation>
    </message>
    <message>
        <source>%1 は %2 に受け付けられませんでした: %3</source>
        <translation>%1: refused by %2: %3</translation>
    </message>
    <message>
        <source>%1 が %2 で保存されたかは確かめられませんでした: %3</source>
        <translation>%1: not confirmed as stored by %2: %3</translation>
    </message>
    <message>
        <source>%1 は %2 で保存されませんでした: %3</source>
        <translation>%1: not stored by %2: %3</translation>
    </message>
</context>
<context>
    <name>SettingsMessage</name>
    <message>
        <source>パラメタファイルエラーです</source>
        <translation>Settings file error</translation>
    </message>
</context>
<context>
    <name>TrayMessageQueue</name>
    <message>
        <source>・%1</source>
        <translation>• %1</translation>
    </message>
    <message numerus="yes">
        <source>ほか %n 件</source>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 ほか %n 件</source>
        <translation>
            <numerusform>%1 and %n more</numerusform>
            <numerusform>%1 and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrayToolTip</name>
    <message>
        <source>受信していません</source>
        <translation>Not receiving</translation>
    </message>
    <message>
        <source>受信していません (ポート &apos;%1&apos; を開けません: %2)</source>
        <translation>Not receiving (cannot open port &apos;%1&apos;: %2)</translation>
    </message>
    <message>
        <source>ポート %1 で受信中 (保存先が設定されていません)</source>
        <translation>Receiving on port %1 (no save folder set)</translation>
    </message>
    <message>
        <source>ポート %1 で受信中 (保存先 %2)</source>
        <translation>Receiving on port %1 into %2</translation>
    </message>
    <message>
        <source>%1
ポート &apos;%2&apos; は開けません: %3</source>
        <translation>%1
Cannot open port &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>Vantrope: %1</source>
        <translation>Vantrope: %1</translation>
    </message>
    <message>
        <source>Vantrope: %1
%2</source>
        <translation>Vantrope: %1
%2</translation>
    </message>
    <message>
        <source>送信先はまだ設定されていません</source>
        <translation>No destination set yet</translation>
    </message>
    <message>
        <source>送信先: %1 (ポート %2)</source>
        <translation>Destination: %1 (port %2)</translation>
    </message>
    <message>
        <source>送信先: %1 (%2、ポート %3)</source>
        <translation>Destination: %1 (%2, port %3)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Vantrope は既に起動していますが、応答がありません</source>
        <translation>Vantrope is already running but does not answer</translation>
    </message>
    <message>
        <source>起動の確認に使う %1 が他のユーザーのものか、自分だけのフォルダにないため、起動できません。ファイルは渡していません</source>
        <translation>Vantrope cannot start: %1, which it uses to find its running copy, belongs to another user or is not in a folder of your own. No files were handed over</translation>
    </message>
</context>
<context>
    <name>vantrope::AboutDialog</name>
    <message>
        <source>バージョン情報</source>
        <translation>About Vantrope</translation>
    </message>
</context>
<context>
    <name>vantrope::Application</name>
    <message>
        <source>送信先が設定されていません</source>
        <translation>No destination is set</translation>
    </message>
    <message>
        <source>転送の履歴を記録できません。転送はそのまま続けます。
%1</source>
        <translation>Transfers cannot be recorded in the history; they go on without it.
%1</translation>
    </message>
    <message>
        <source>ペアリングした相手との暗号化した接続は使えません。暗号化しない受信と送信は続けます: %1</source>
        <translation>There is no private link to paired peers; receiving and sending go on unencrypted: %1</translation>
    </message>
    <message>
        <source>これから 2 分間、ほかの端末からのペアリングを受け付けます</source>
        <translation>For the next 2 minutes other machines may ask to pair with this one</translation>
    </message>
</context>
<context>
    <name>vantrope::DestinationMenu</name>
    <message>
        <source>%1 (検出) %2</source>
        <translation>%1 (found) %2</translation>
    </message>
    <message>
        <source>保存した送信先はありません</source>
        <translation>No saved destinations</translation>
    </message>
    <message>
        <source>%1 (保存) %2</source>
        <translation>%1 (saved) %2</translation>
    </message>
    <message>
        <source>ペアリング済み (指紋 %1 …)</source>
        <translation>Paired (fingerprint %1 …)</translation>
    </message>
</context>
<context>
    <name>vantrope::DropSender</name>
    <message>
        <source>送信中 %1/%2
%3
</source>
        <translation>Sending %1/%2
%3
</translation>
    </message>
    <message>
        <source>接続中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>送信を中止しました</source>
        <translation>Sending cancelled</translation>
    </message>
    <message>
        <source>送信できませんでした</source>
        <translation>Sending failed</translation>
    </message>
    <message>
        <source>この端末からの別の送信が終わるのを待っています</source>
        <translation>Waiting for another transfer from this machine to end</translation>
    </message>
</context>
<context>
    <name>vantrope::FileManagerScriptsBox</name>
    <message>
        <source>ファイルマネージャー用のスクリプト %1 が見つかりません</source>
        <translation>Cannot find the file manager script %1</translation>
    </message>
    <message>
        <source>ファイルマネージャーに「%1」を追加する</source>
        <translation>Add “%1” to the file managers</translation>
    </message>
    <message>
        <source>Nautilus、Nemo、Caja の右クリックメニュー「スクリプト」に「%1」を入れます。外すと取り除きます。</source>
        <translation>Puts “%1” into the Scripts menu that Nautilus, Nemo and Caja show on a right click. Clearing the box takes it out again.</translation>
    </message>
    <message>
        <source>「%1」を %2 に置けません: %3</source>
        <translation>Cannot put “%1” into %2: %3</translation>
    </message>
    <message>
        <source>「%1」を %2 から取り除けません: %3</source>
        <translation>Cannot remove “%1” from %2: %3</translation>
    </message>
</context>
<context>
    <name>vantrope::FolderOpening</name>
    <message>
        <source>「%1」を開けませんでした。xdg-open が見つかりません (xdg-utils パッケージが必要です)</source>
        <translation>Could not open “%1”: xdg-open was not found (it comes with the xdg-utils package)</translation>
    </message>
    <message>
        <source>「%1」を開けませんでした。見つかりません</source>
        <translation>Could not open “%1”: it does not exist</translation>
    </message>
    <message>
        <source>「%1」を開けませんでした。開くためのプログラム (ファイルマネージャーなど) が見つかりません</source>
        <translation>Could not open “%1”: no program to open it (such as a file manager) was found</translation>
    </message>
    <message>
        <source>「%1」を開けませんでした。開くアプリケーションがないか、起動に失敗しました (xdg-open の終了コード %2)</source>
        <translation>Could not open “%1”: no application opens it, or it failed to start (xdg-open ended with %2)</translation>
    </message>
</context>
<context>
    <name>vantrope::HistoryModel</name>
    <message>
        <source>日時</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>↑↓</source>
        <translation>↑↓</translation>
    </message>
    <message>
        <source>相手</source>
        <translation>Peer</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>未完了</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>拒否</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discarded</translation>
    </message>
    <message>
        <source>失敗</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>受信</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>途中までの内容: %1</source>
        <translation>What arrived so far: %1</translation>
    </message>
</context>
<context>
    <name>vantrope::HistoryWindow</name>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>絞り込み (名前、パス、相手、理由)</source>
        <translation>Filter by name, path, peer or reason</translation>
    </message>
    <message>
        <source>未完了</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1 はもうありません</source>
        <translation>%1 no longer exists</translation>
    </message>
    <message>
        <source>履歴を読めません: %1</source>
        <translation>Cannot read the history: %1</translation>
    </message>
    <message>
        <source>履歴の記録はオフです (設定ファイルの History=0)</source>
        <translation>History is off (History=0 in the settings file)</translation>
    </message>
</context>
<context>
    <name>vantrope::ListeningAddresses</name>
    <message>
        <source>(ネットワークに接続されていません)</source>
        <translation>(not connected to a network)</translation>
    </message>
    <message>
        <source>(受信していません)</source>
        <translation>(not receiving)</translation>
    </message>
    <message>
        <source>このマシンのアドレス: %1
受信中のポート: %2</source>
        <translation>This machine&apos;s addresses: %1
Receiving port: %2</translation>
    </message>
</context>
<context>
    <name>vantrope::MainWindow</name>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>送信中止(&amp;C)</source>
        <translation>&amp;Cancel Sending</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>表示</source>
        <comment>menu bar</comment>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>隠す(&amp;H)</source>
        <translation>&amp;Hide</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>ドラッグ元からファイルの一覧を受け取れなかったため、何も送信していません</source>
        <translation>Nothing was sent: the list of files could not be read from the drag source</translation>
    </message>
    <message>
        <source>履歴(&amp;R)</source>
        <translation>Histo&amp;ry</translation>
    </message>
    <message>
        <source>ここにファイルやフォルダをドロップすると送信します。送信先はまだ設定されていません(ファイル → 設定)</source>
        <translation>Drop files or folders here to send them. No destination is set yet (File → Settings)</translation>
    </message>
    <message>
        <source>ここにファイルやフォルダをドロップすると %1 (ポート %2) に送信します。フォルダは ZIP にまとめて送ります</source>
        <translation>Drop files or folders here to send them to %1 (port %2). A folder goes as one ZIP archive</translation>
    </message>
    <message>
        <source>ファイルを送信...</source>
        <translation>Send Files...</translation>
    </message>
    <message>
        <source>フォルダを送信...</source>
        <translation>Send Folder...</translation>
    </message>
</context>
<context>
    <name>vantrope::PairingDialog</name>
    <message>
        <source>%1 (%2) がペアリングを求めています。相手の画面のコードがこのコードと同じか確かめてください。</source>
        <translation>%1 (%2) asks to pair. Check that the code on its screen is the same as this one.</translation>
    </message>
    <message>
        <source>コードが一致します</source>
        <translation>The codes match</translation>
    </message>
    <message>
        <source>一致しません</source>
        <translation>They do not match</translation>
    </message>
    <message>
        <source>ペアリングの確認 (%1)</source>
        <translation>Confirm pairing (%1)</translation>
    </message>
    <message>
        <source>%1 (%2) とペアリングします。相手の画面のコードがこのコードと同じか確かめてください。</source>
        <translation>Pairing with %1 (%2). Check that the code on the other screen is the same as this one.</translation>
    </message>
</context>
<context>
    <name>vantrope::PeerQuestion</name>
    <message>
        <source>名前(&amp;N):</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>ホスト(&amp;H):</source>
        <translation>&amp;Host:</translation>
    </message>
    <message>
        <source>例: 192.168.1.20</source>
        <translation>e.g. 192.168.1.20</translation>
    </message>
    <message>
        <source>ポート番号(&amp;P):</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vantrope::PeersBox</name>
    <message>
        <source>送信先には名前とホストが必要です</source>
        <translation>A destination needs a name and a host</translation>
    </message>
    <message>
        <source>名前に制御文字か前後の引用符が含まれているか長すぎるため、設定ファイルに保存できません</source>
        <translation>The name holds a control character or surrounding quotes, or is too long, so it cannot be saved in the settings file</translation>
    </message>
    <message>
        <source>ホストに制御文字か前後の引用符が含まれているか長すぎるため、設定ファイルに保存できません</source>
        <translation>The host holds a control character or surrounding quotes, or is too long, so it cannot be saved in the settings file</translation>
    </message>
    <message>
        <source>ポート番号は 1 から 65535 までの数かサービス名で指定してください</source>
        <translation>Give the port as a number from 1 to 65535 or a service name</translation>
    </message>
    <message>
        <source>「%1」という名前の送信先はすでに保存されています</source>
        <translation>A destination named “%1” is already saved</translation>
    </message>
    <message>
        <source>「%1」という名前の送信先は保存されていません</source>
        <translation>No destination named “%1” is saved</translation>
    </message>
    <message>
        <source>送信先(&amp;L)</source>
        <translation>Destination &amp;list</translation>
    </message>
    <message>
        <source>追加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>アドレスで追加(&amp;B)...</source>
        <translation>Add &amp;by Address...</translation>
    </message>
    <message>
        <source>名前の変更(&amp;M)...</source>
        <translation>Rena&amp;me...</translation>
    </message>
    <message>
        <source>削除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>ペアリング(&amp;P)...</source>
        <translation>&amp;Pair...</translation>
    </message>
    <message>
        <source>アドレスで追加</source>
        <translation>Add by Address</translation>
    </message>
    <message>
        <source>名前の変更</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>ネットワーク上の相手を探せません (%1)。相手にはアドレスで送れます</source>
        <translation>Peers cannot be found on the network (%1). They can still be reached by address</translation>
    </message>
    <message>
        <source>ペアリング解除(&amp;U)</source>
        <translation>&amp;Unpair</translation>
    </message>
</context>
<context>
    <name>vantrope::ReceiveNotifier</name>
    <message numerus="yes">
        <source>%1 から %n 件 (%2) を受信しました</source>
        <translation>
            <numerusform>Received %n file (%2) from %1</numerusform>
            <numerusform>Received %n files (%2) from %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>vantrope::ReceiveOptionsDialog</name>
    <message>
        <source>許可する送信元</source>
        <translation>Allowed senders</translation>
    </message>
    <message>
        <source>空き容量の予約 (MiB)</source>
        <translation>Disk space reserve (MiB)</translation>
    </message>
    <message>
        <source>%1 の「%2」は使えません。%3</source>
        <translation>%1: “%2” cannot be used. Allowed: %3</translation>
    </message>
    <message>
        <source>受信オプション</source>
        <translation>Receiving Options</translation>
    </message>
    <message>
        <source>空欄: すべて (例: 192.168.1.0/24, 10.0.0.5)</source>
        <translation>Empty: anyone (e.g. 192.168.1.0/24, 10.0.0.5)</translation>
    </message>
    <message>
        <source>置き換える</source>
        <translation>Replace it</translation>
    </message>
    <message>
        <source>両方残す</source>
        <translation>Keep both</translation>
    </message>
    <message>
        <source>空欄: 既定 (512、小さなディスクでは容量の 5 %)</source>
        <translation>Empty: the default (512, or 5 % of a small disk)</translation>
    </message>
    <message>
        <source>受信したら保存先フォルダを開く</source>
        <translation>Open the save folder when files arrive</translation>
    </message>
    <message>
        <source>ログイン時に起動する</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>同じ名前のファイル</source>
        <translation>Name already in use</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 が %2 バイトあり、設定ファイルに保存できる %3 バイトを超えています</source>
        <translation>%1 is %2 bytes long, more than the %3 bytes the settings file can hold</translation>
    </message>
    <message>
        <source>空欄: すべて</source>
        <translation>Empty: anyone</translation>
    </message>
    <message>
        <source>空欄: 既定</source>
        <translation>Empty: the default</translation>
    </message>
</context>
<context>
    <name>vantrope::ReceivingRules</name>
    <message>
        <source>許可する送信元が空欄のため、%1 を含むすべての送信元から受信します</source>
        <translation>Allowed senders is empty, so files are received from every sender, %1 included</translation>
    </message>
    <message>
        <source>%1 からの受信を許可しました</source>
        <translation>Files from %1 are now allowed</translation>
    </message>
</context>
<context>
    <name>vantrope::SettingsDialog</name>
    <message>
        <source>フォルダの指定</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>保存先フォルダのパスに改行が含まれているため、設定ファイルに保存できません</source>
        <translation>The save folder&apos;s path contains a line break, which the settings file cannot hold</translation>
    </message>
    <message>
        <source>保存先フォルダのパスが %1 バイトあり、設定ファイルに保存できる %2 バイトを超えています</source>
        <translation>The save folder&apos;s path is %1 bytes long, more than the %2 bytes the settings file can hold</translation>
    </message>
    <message>
        <source>パラメタ設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>クライアント側設定</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>サーバー側設定</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>送信先ホスト名</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>接続ポート番号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>接続ポート番号</source>
        <comment>local</comment>
        <translation>Port</translation>
    </message>
    <message>
        <source>保存先フォルダ</source>
        <translation>Save folder</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>相手のアドレス (例: 192.168.1.20)</source>
        <translation>The peer&apos;s address (e.g. 192.168.1.20)</translation>
    </message>
    <message>
        <source>受信オプション...</source>
        <translation>Receiving Options...</translation>
    </message>
    <message>
        <source>例: 192.168.1.20</source>
        <translation>e.g. 192.168.1.20</translation>
    </message>
    <message>
        <source>この端末の指紋: ペアリングのとき相手の端末で確かめられます</source>
        <translation>This machine&apos;s fingerprint: a peer&apos;s user can check it at pairing</translation>
    </message>
    <message>
        <source>この端末の指紋: %1</source>
        <translation>This machine&apos;s fingerprint: %1</translation>
    </message>
</context>
<context>
    <name>vantrope::TrayController</name>
    <message>
        <source>表示</source>
        <comment>tray menu</comment>
        <translation>Show</translation>
    </message>
    <message>
        <source>履歴(&amp;R)</source>
        <translation>Histo&amp;ry</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>ファイルを送信...</source>
        <translation>Send Files...</translation>
    </message>
    <message>
        <source>フォルダを送信...</source>
        <translation>Send Folder...</translation>
    </message>
    <message>
        <source>ペアリングを受け付ける</source>
        <translation>Allow pairing</translation>
    </message>
    <message>
        <source>送信先</source>
        <translation>Destination</translation>
    </message>
</context>
<context>
    <name>vantrope::TrayMessages</name>
    <message>
        <source>表示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>フォルダを開く</source>
        <translation>Open Folder</translation>
    </message>
</context>
</TS>
