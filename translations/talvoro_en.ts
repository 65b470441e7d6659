<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AboutWindow</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>如在使用中出现问题可以发邮件至 </source>
        <translation>If something goes wrong, write to </translation>
    </message>
    <message>
        <source>该邮箱即时收取，视问题轻重缓急回复您，请稍安勿躁。</source>
        <translation>Mail is read at once and answered by urgency; thank you for your patience.</translation>
    </message>
    <message>
        <source>有些问题请先查阅：</source>
        <translation>Some questions are answered here:</translation>
    </message>
</context>
<context>
    <name>BackupError</name>
    <message>
        <source>无法在“%1”中创建私有文件夹：%2</source>
        <translation>Cannot create a private folder in &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法锁定私有文件夹“%1”：%2</source>
        <translation>Cannot lock the private folder &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>密钥长度不是 32 字节</source>
        <translation>the key is not 32 bytes long</translation>
    </message>
    <message>
        <source>加密数据不完整（%1 字节，不是 16 字节块的整数倍）</source>
        <translation>the encrypted data is truncated (%1 bytes, not a whole number of 16-byte blocks)</translation>
    </message>
    <message>
        <source>无法设置解密算法</source>
        <translation>the cipher could not be set up</translation>
    </message>
    <message>
        <source>数据无法解密</source>
        <translation>the data could not be decrypted</translation>
    </message>
    <message>
        <source>其密钥长度不是 32 字节</source>
        <translation>its key is not 32 bytes long</translation>
    </message>
    <message>
        <source>该文件无法读取：%1</source>
        <translation>it cannot be read: %1</translation>
    </message>
    <message>
        <source>文件不完整（%1 字节，不是 16 字节块的整数倍）</source>
        <translation>it is truncated (%1 bytes, not a whole number of 16-byte blocks)</translation>
    </message>
    <message>
        <source>文件不完整（%1 字节的加密数据容纳不下记录的大小 %2）</source>
        <translation>it is truncated (%1 encrypted bytes cannot hold the recorded size of %2)</translation>
    </message>
    <message>
        <source>无法写入解密后的副本：%1</source>
        <translation>its decrypted copy cannot be written: %1</translation>
    </message>
    <message>
        <source>文件无法解密</source>
        <translation>it could not be decrypted</translation>
    </message>
    <message>
        <source>文件的填充无效（密钥错误或文件已损坏）</source>
        <translation>its padding is not valid (wrong key or damaged file)</translation>
    </message>
    <message>
        <source>文件只有 %1 字节，少于记录的大小 %2</source>
        <translation>it holds %1 bytes, less than its recorded size of %2</translation>
    </message>
    <message>
        <source>文件是空的</source>
        <translation>it is empty</translation>
    </message>
    <message>
        <source>解密后不是数据库（密钥错误或文件已损坏）</source>
        <translation>it does not decrypt to a database (wrong key or damaged file)</translation>
    </message>
    <message>
        <source>备份的密钥包已损坏：%1。</source>
        <translation>The backup&apos;s keybag is damaged: %1.</translation>
    </message>
    <message>
        <source>第 %1 字节处的标记不完整</source>
        <translation>a tag is cut short at byte %1</translation>
    </message>
    <message>
        <source>标记 %1 声称有 %2 字节，但只剩 %3 字节</source>
        <translation>the tag %1 claims %2 bytes, but only %3 remain</translation>
    </message>
    <message>
        <source>CLAS 值的长度不是 4 字节</source>
        <translation>a CLAS value is not 4 bytes long</translation>
    </message>
    <message>
        <source>WRAP 值的长度不是 4 字节</source>
        <translation>a WRAP value is not 4 bytes long</translation>
    </message>
    <message>
        <source>ITER 值的长度不是 4 字节</source>
        <translation>the ITER value is not 4 bytes long</translation>
    </message>
    <message>
        <source>DPIC 值的长度不是 4 字节</source>
        <translation>the DPIC value is not 4 bytes long</translation>
    </message>
    <message>
        <source>缺少 SALT 标记</source>
        <translation>the SALT tag is missing</translation>
    </message>
    <message>
        <source>缺少 ITER 标记</source>
        <translation>the ITER tag is missing</translation>
    </message>
    <message>
        <source>缺少 DPSL 标记</source>
        <translation>the DPSL tag is missing</translation>
    </message>
    <message>
        <source>缺少 DPIC 标记</source>
        <translation>the DPIC tag is missing</translation>
    </message>
    <message>
        <source>迭代次数为零</source>
        <translation>an iteration count is zero</translation>
    </message>
    <message>
        <source>迭代次数（%1 和 %2）远远超出备份所用的次数</source>
        <translation>the iteration counts (%1 and %2) are far beyond what a backup uses</translation>
    </message>
    <message>
        <source>其中没有类密钥</source>
        <translation>it holds no class keys</translation>
    </message>
    <message>
        <source>第 %1 个类条目缺少 CLAS、WRAP 或 WPKY 标记</source>
        <translation>class entry %1 lacks its CLAS, WRAP or WPKY tag</translation>
    </message>
    <message>
        <source>无法读取备份文件夹“%1”。</source>
        <translation>The backup folder &quot;%1&quot; cannot be read.</translation>
    </message>
    <message>
        <source>备份文件夹“%1”中没有 Manifest.plist。</source>
        <translation>The backup folder &quot;%1&quot; has no Manifest.plist.</translation>
    </message>
    <message>
        <source>备份文件夹“%1”中没有 Manifest.db。</source>
        <translation>The backup folder &quot;%1&quot; has no Manifest.db.</translation>
    </message>
    <message>
        <source>无法读取 Manifest.db：%1</source>
        <translation>Manifest.db cannot be read: %1</translation>
    </message>
    <message>
        <source>该密码无法打开这个备份。</source>
        <translation>The password does not open this backup.</translation>
    </message>
    <message>
        <source>Manifest.db 的密钥属于保护类 %1，而密钥包打不开这一类。</source>
        <translation>The key of Manifest.db belongs to protection class %1, which the keybag does not open.</translation>
    </message>
    <message>
        <source>无法解开 Manifest.db 的密钥。</source>
        <translation>The key of Manifest.db cannot be unwrapped.</translation>
    </message>
    <message>
        <source>无法解密 Manifest.db：%1。</source>
        <translation>Manifest.db cannot be decrypted: %1.</translation>
    </message>
    <message>
        <source>无法将解密后的 Manifest.db 写入“%1”。</source>
        <translation>The decrypted Manifest.db cannot be written to &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>解密后无法读取 Manifest.db：%1</source>
        <translation>Manifest.db cannot be read after decryption: %1</translation>
    </message>
    <message>
        <source>这个备份中没有微信的文件（域 %1）。</source>
        <translation>This backup holds no files of the WeChat app (domain %1).</translation>
    </message>
    <message>
        <source>无法读取备份中的文件 %1：%2。</source>
        <translation>The backup&apos;s file %1 cannot be read: %2.</translation>
    </message>
    <message>
        <source>Manifest.db 中列有该文件，但备份文件夹中没有（%1）</source>
        <translation>it is listed in Manifest.db but absent from the backup folder (%1)</translation>
    </message>
    <message>
        <source>文件有 %1 字节，但 Manifest.db 记录的是 %2</source>
        <translation>it holds %1 bytes, but Manifest.db records %2</translation>
    </message>
    <message>
        <source>无法复制到私有文件夹</source>
        <translation>it cannot be copied to the private folder</translation>
    </message>
    <message>
        <source>其记录中没有可用的 EncryptionKey</source>
        <translation>its record holds no usable EncryptionKey</translation>
    </message>
    <message>
        <source>其密钥属于保护类 %1，而密钥包打不开这一类</source>
        <translation>its key belongs to protection class %1, which the keybag does not open</translation>
    </message>
    <message>
        <source>无法解开其密钥</source>
        <translation>its key cannot be unwrapped</translation>
    </message>
    <message>
        <source>备份中没有文件 %1。</source>
        <translation>The backup holds no file %1.</translation>
    </message>
    <message>
        <source>该备份已加密，需要密码。</source>
        <translation>The backup is encrypted and needs its password.</translation>
    </message>
    <message>
        <source>其文件记录不是属性列表</source>
        <translation>its file record is not a property list</translation>
    </message>
    <message>
        <source>其文件记录中没有 $objects</source>
        <translation>its file record has no $objects</translation>
    </message>
    <message>
        <source>其文件记录中没有根对象</source>
        <translation>its file record has no root object</translation>
    </message>
    <message>
        <source>其文件记录的 Size 不是数字</source>
        <translation>its file record&apos;s Size is not a number</translation>
    </message>
    <message>
        <source>其文件记录的 EncryptionKey 不是数据</source>
        <translation>its file record&apos;s EncryptionKey is not data</translation>
    </message>
    <message>
        <source>Manifest.plist %1。</source>
        <translation>Manifest.plist %1.</translation>
    </message>
    <message>
        <source>不是属性列表</source>
        <translation>is not a property list</translation>
    </message>
    <message>
        <source>的 IsEncrypted 值既不是 true 也不是 false</source>
        <translation>has an IsEncrypted value that is not true or false</translation>
    </message>
    <message>
        <source>表明备份已加密，却没有 BackupKeyBag</source>
        <translation>says the backup is encrypted but holds no BackupKeyBag</translation>
    </message>
    <message>
        <source>表明备份已加密，却没有可用的 ManifestKey</source>
        <translation>says the backup is encrypted but holds no usable ManifestKey</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>太大，不会是备份的清单</source>
        <translation>is too large to be a backup manifest</translation>
    </message>
</context>
<context>
    <name>ContactList</name>
    <message>
        <source>文件没有记录！</source>
        <translation>No records in the file!</translation>
    </message>
</context>
<context>
    <name>Conversation</name>
    <message>
        <source>共查询 %1 条记录</source>
        <translation>%1 records found</translation>
    </message>
</context>
<context>
    <name>ExportCommand</name>
    <message>
        <source>“%1”中没有帐号文件夹：导出文件夹（微信应用 Documents 文件夹的副本）中有以 32 个字符命名的文件夹，每个都含有 DB/MM.sqlite。</source>
        <translation>No account folder in &quot;%1&quot;: an export folder (a copy of the WeChat app&apos;s Documents folder) holds folders named by 32 characters, each with DB/MM.sqlite.</translation>
    </message>
    <message>
        <source> “%1”本身就是帐号文件夹：请给出它的上一级文件夹“%2”。</source>
        <translation> &quot;%1&quot; is an account folder itself: give the folder above it, &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>导出文件夹“%1”不存在或不是文件夹。</source>
        <translation>The export folder &quot;%1&quot; does not exist or is not a folder.</translation>
    </message>
    <message>
        <source>无法读取导出文件夹“%1”（没有权限）。</source>
        <translation>The export folder &quot;%1&quot; cannot be read (permission denied).</translation>
    </message>
    <message>
        <source>无法读取备份“%1”：%2</source>
        <translation>Cannot read the backup &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>“%1”中的密码无法打开备份“%2”。</source>
        <translation>The password in &quot;%1&quot; does not open the backup &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>备份“%1”已加密：请用 --password-file FILE 给出密码，或在终端中运行以输入密码。</source>
        <translation>The backup &quot;%1&quot; is encrypted: give its password with --password-file FILE, or run on a terminal to be asked for it.</translation>
    </message>
    <message>
        <source>备份密码：</source>
        <translation>Password of the backup: </translation>
    </message>
    <message>
        <source>没有输入密码。</source>
        <translation>No password was given.</translation>
    </message>
    <message>
        <source>密码错误。</source>
        <translation>Wrong password.</translation>
    </message>
    <message>
        <source>“%2”中没有帐号文件夹“%1”。</source>
        <translation>There is no account folder &quot;%1&quot; in &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>帐号“%1”没有数据文件（缺少 %2）。</source>
        <translation>The account &quot;%1&quot; has no message store (%2 is missing).</translation>
    </message>
    <message>
        <source>“%1”中没有一个帐号文件夹含有数据文件（DB/MM.sqlite）。</source>
        <translation>No account folder in &quot;%1&quot; has a message store (DB/MM.sqlite).</translation>
    </message>
    <message>
        <source>无法读取帐号“%1”的数据文件：%2</source>
        <translation>Cannot read the message store of the account &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法打开数据文件“%1”：%2</source>
        <translation>Cannot open the message store &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法读取“%1”的好友列表：%2</source>
        <translation>Cannot read the contact list of &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法读取 %1：%2；其中的内容没有包含在内</source>
        <translation>cannot read %1: %2; what it holds is left out</translation>
    </message>
    <message>
        <source>（数据文件带有预写日志 MM.sqlite-wal，只有在能创建 MM.sqlite-shm 的地方才能读取：请把帐号文件夹复制到可写的位置）</source>
        <translation> (the store has a write-ahead log, MM.sqlite-wal, which can only be read where MM.sqlite-shm can be created: copy the account folder to a writable place)</translation>
    </message>
    <message>
        <source>已跳过 %1（%2）：无法读取聊天记录：%3</source>
        <translation>skipped %1 (%2): cannot read the conversation: %3</translation>
    </message>
    <message>
        <source>无法统计 %1（%2）的消息数：%3</source>
        <translation>cannot count the messages of %1 (%2): %3</translation>
    </message>
    <message>
        <source>无法创建输出文件夹“%1”：“%2”是文件，不是文件夹。</source>
        <translation>Cannot create the output folder &quot;%1&quot;: &quot;%2&quot; is a file, not a folder.</translation>
    </message>
    <message>
        <source>无法创建输出文件夹“%1”：无法建立“%2”：%3。</source>
        <translation>Cannot create the output folder &quot;%1&quot;: cannot make &quot;%2&quot;: %3.</translation>
    </message>
    <message>
        <source>无法写入输出文件夹“%1”：%2。</source>
        <translation>Cannot write into the output folder &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>没有用户名为“%1”的好友（见 --contacts）。</source>
        <translation>There is no contact with the user name &quot;%1&quot; (see --contacts).</translation>
    </message>
    <message>
        <source>无法读取密码文件“%1”：%2</source>
        <translation>Cannot read the password file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>密码文件“%1”中没有密码（第一行太长）。</source>
        <translation>The password file &quot;%1&quot; does not hold a password (its first line is too long).</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>|网页和图片 (*.html)|*.html|Excel 2007文件 (*.xlsx)|*.xlsx</source>
        <translation>|Web page with pictures (*.html)|*.html|Excel 2007 files (*.xlsx)|*.xlsx</translation>
    </message>
    <message>
        <source>没有东西可以导出！</source>
        <translation>There is nothing to export!</translation>
    </message>
    <message>
        <source>Excel文件 (*.xls)|*.xls|Html文件 (*.htm)|*.htm</source>
        <translation>Excel files (*.xls)|*.xls|HTML files (*.htm)|*.htm</translation>
    </message>
</context>
<context>
    <name>ExportError</name>
    <message>
        <source>无法创建文件“%1”。%2</source>
        <translation>Cannot create file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>无法写入文件“%1”。%2</source>
        <translation>Cannot write file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>无法创建文件夹“%1”。%2</source>
        <translation>Cannot create folder &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>无法写入文件夹“%1”。</source>
        <translation>Cannot write into folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>无法替换文件夹“%1”。</source>
        <translation>Cannot replace folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>无法创建文件夹“%1”。</source>
        <translation>Cannot create folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>无法写入文件“%1”。工作簿太大，.xls格式容纳不下。</source>
        <translation>Cannot write file &quot;%1&quot;. The workbook is too large for the .xls format.</translation>
    </message>
    <message>
        <source>无法写入文件“%1”。生成的工作簿前后不一致。</source>
        <translation>Cannot write file &quot;%1&quot;. The workbook came out inconsistent.</translation>
    </message>
    <message>
        <source>无法压缩数据。</source>
        <translation>The data could not be compressed.</translation>
    </message>
</context>
<context>
    <name>ExportIndex</name>
    <message>
        <source>好友名</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>最后聊天</source>
        <translation>Last chat</translation>
    </message>
    <message>
        <source>消息数</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>HelpPicture</name>
    <message>
        <source>应用程序</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>微信</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>文档管理</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>记录文件夹</source>
        <translation>History folder</translation>
    </message>
    <message>
        <source>点击这里可以选取需要查询的记录文件</source>
        <translation>Click here to choose the history to read</translation>
    </message>
    <message>
        <source>这里是用户码，多用户可以选择登录</source>
        <translation>Account code: choose a login</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>记忆</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>好友名</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>上次更新</source>
        <translation>Last update</translation>
    </message>
    <message>
        <source>1.将手机连接</source>
        <translation>1.Connect to</translation>
    </message>
    <message>
        <source>1.导出微信文件夹（无需越狱）</source>
        <translation>1.Export the WeChat folder (no jailbreak)</translation>
    </message>
    <message>
        <source>在“应用程序”选项中找到微信，点击右侧“文档管理”（上图红圈图标）。</source>
        <translation> with the phone plugged in; in “Apps” find WeChat and click “Documents” on the right (the red circle above).</translation>
    </message>
    <message>
        <source>2.将“Documents”文件夹导出到电脑上，可改成任意文件名，建议改为备份日期，如：20121107</source>
        <translation>2.Export “Documents” to the computer under any name, e.g. the date: 20121107</translation>
    </message>
    <message>
        <source>2.打开微信文件夹</source>
        <translation>2.Open the WeChat folder</translation>
    </message>
    <message>
        <source>1.点击上图红圈位置，选择第一步中备份出来的“Documents”文件夹</source>
        <translation>1.Click at the red circle and choose the “Documents” folder from step 1</translation>
    </message>
    <message>
        <source>2.如果选择的文件夹正确，在后面的下拉框里会显示登陆过的微信用户（MD5转码），如果登陆过多位用户，请点击红圈位置选择。</source>
        <translation>2.The drop-down then lists the accounts that logged in (as MD5 codes); pick one at the red circle.</translation>
    </message>
    <message>
        <source>3.最后点击按钮“读取该用户记录”。</source>
        <translation>3.Last, click the button “Read this account”.</translation>
    </message>
    <message>
        <source>4.左侧用户列表选择需要查看的用户。（可切换好友和群）</source>
        <translation>4.Pick a contact or group in the list on the left.</translation>
    </message>
</context>
<context>
    <name>HelpWindow</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>下次不再显示</source>
        <translation>Do not show again</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>点击下载iTools</source>
        <translation>Click to download iTools</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source> 打开微信文件夹 </source>
        <translation> Open WeChat folder </translation>
    </message>
    <message>
        <source> 帮助 </source>
        <translation> Help </translation>
    </message>
    <message>
        <source> 关于 </source>
        <translation> About </translation>
    </message>
    <message>
        <source> 搜索全部 </source>
        <translation> Search all </translation>
    </message>
    <message>
        <source>帐号：等待读取...</source>
        <translation>Account: waiting to read...</translation>
    </message>
    <message>
        <source>地区：等待读取...</source>
        <translation>Region: waiting to read...</translation>
    </message>
    <message>
        <source>刷新列表</source>
        <translation>Refresh the list</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>对方</source>
        <translation>Them</translation>
    </message>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>语音</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>倒序</source>
        <translation>Desc</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>搜索后在列表中点击右键试试！</source>
        <translation>After a search, try right-clicking in the list!</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>查看该条记录的上下文</source>
        <translation>Show this record in its context</translation>
    </message>
    <message>
        <source>点击这里可以选取需要查询的记录文件</source>
        <translation>Click here to choose the history to read</translation>
    </message>
    <message>
        <source>记忆</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>这里是用户码，多用户可以选择登录</source>
        <translation>Account code: choose a login</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>一切从这里开始</source>
        <translation>Everything starts here</translation>
    </message>
    <message>
        <source>读取该用户记录</source>
        <translation>Read this account</translation>
    </message>
    <message>
        <source>当前无聊天数据</source>
        <translation>No messages to show</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>发送时间</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>当前无好友数据</source>
        <translation>No contacts to show</translation>
    </message>
    <message>
        <source>好友名</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>最后聊天</source>
        <translation>Last chat</translation>
    </message>
    <message>
        <source>请选择微信文件夹</source>
        <translation>Choose the WeChat folder</translation>
    </message>
    <message>
        <source>用户码已经复制！</source>
        <translation>The account code has been copied!</translation>
    </message>
    <message>
        <source>帐号：</source>
        <translation>Account: </translation>
    </message>
    <message>
        <source>当前没有记录或者已经在上下文中</source>
        <translation>There is no record, or it is already shown in its context</translation>
    </message>
    <message>
        <source>该聊天已不在当前的好友列表中</source>
        <translation>This conversation is no longer in the contact list</translation>
    </message>
    <message>
        <source>该备份中没有微信聊天记录</source>
        <translation>This backup holds no WeChat chat history</translation>
    </message>
    <message>
        <source>无法读取该文件夹</source>
        <translation>The folder cannot be read</translation>
    </message>
    <message>
        <source>备份的文件清单已损坏，无法读取该备份</source>
        <translation>The backup&apos;s file list is damaged; the backup cannot be read</translation>
    </message>
    <message>
        <source>备份的密钥数据已损坏，无法解密该备份</source>
        <translation>The backup&apos;s key data is damaged; the backup cannot be decrypted</translation>
    </message>
    <message>
        <source>备份中的数据文件缺失或已损坏</source>
        <translation>A data file of the backup is missing or damaged</translation>
    </message>
    <message>
        <source>无法创建存放解密文件的临时文件夹</source>
        <translation>The temporary folder for decrypted files cannot be created</translation>
    </message>
    <message>
        <source>无法读取该备份</source>
        <translation>The backup cannot be read</translation>
    </message>
    <message>
        <source>该备份已加密，请输入备份密码：</source>
        <translation>This backup is encrypted. Enter the backup password:</translation>
    </message>
    <message>
        <source>密码错误，请重新输入备份密码：</source>
        <translation>Wrong password. Enter the backup password again:</translation>
    </message>
    <message>
        <source>正在验证备份密码，请稍候...</source>
        <translation>Checking the backup password, please wait...</translation>
    </message>
    <message>
        <source>请选择正确的微信文件夹</source>
        <translation>Choose a valid WeChat folder</translation>
    </message>
    <message>
        <source>数据文件不存在！请重新导出！</source>
        <translation>The data file does not exist! Please export again!</translation>
    </message>
    <message>
        <source>正在计算好友列表，请稍候...</source>
        <translation>Working out the contact list, please wait...</translation>
    </message>
    <message>
        <source>该数据文件是只读的：好友列表的最后聊天时间只在本次读取时计算，没有保存到文件中。</source>
        <translation>The data file is read-only: the contacts&apos; last chat times are worked out for this reading only and not saved to the file.</translation>
    </message>
    <message>
        <source>有 %1 个好友的聊天记录无法读取，已跳过：这些好友显示为“文件没有记录！”，排在列表最后。<byte value="xd"/>第一个是 %2：<byte value="xd"/>%3</source>
        <translation>The chat history of %1 contacts cannot be read and was skipped: they show as &quot;No records in the file!&quot;, last in the list.<byte value="xd"/>The first is %2:<byte value="xd"/>%3</translation>
    </message>
    <message>
        <source>正在从备份中读取数据，请稍候...</source>
        <translation>Reading data from the backup, please wait...</translation>
    </message>
    <message>
        <source>以下文件无法读取，其中的记录没有显示：</source>
        <translation>These files cannot be read; their records are not shown:</translation>
    </message>
    <message>
        <source>以下为错误信息，您可以发给作者</source>
        <translation>The error follows; you can send it to the author</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>MessageColumns</name>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>发送时间</source>
        <translation>Sent</translation>
    </message>
</context>
<context>
    <name>MessageContent</name>
    <message>
        <source>[名片]</source>
        <translation>[Contact card]</translation>
    </message>
    <message>
        <source>[视频]</source>
        <translation>[Video]</translation>
    </message>
    <message>
        <source>[位置]</source>
        <translation>[Location]</translation>
    </message>
    <message>
        <source>[撤回]</source>
        <translation>[Recalled]</translation>
    </message>
    <message>
        <source>[文件]</source>
        <translation>[File]</translation>
    </message>
    <message>
        <source>[聊天记录]</source>
        <translation>[Chat history]</translation>
    </message>
    <message>
        <source>[小程序]</source>
        <translation>[Mini program]</translation>
    </message>
    <message>
        <source>[转账]</source>
        <translation>[Transfer]</translation>
    </message>
    <message>
        <source>[红包]</source>
        <translation>[Red packet]</translation>
    </message>
    <message>
        <source>[链接]</source>
        <translation>[Link]</translation>
    </message>
    <message>
        <source>[应用消息]</source>
        <translation>[App message]</translation>
    </message>
    <message>
        <source>%1「%2」</source>
        <translation>%1 “%2”</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>User name: </translation>
    </message>
    <message>
        <source>坐标：</source>
        <translation>Coordinates: </translation>
    </message>
    <message>
        <source>链接：</source>
        <translation>Link: </translation>
    </message>
    <message>
        <source>大小：%1 字节</source>
        <translation>Size: %1 bytes</translation>
    </message>
    <message>
        <source>来源：</source>
        <translation>Source: </translation>
    </message>
    <message>
        <source>留言：</source>
        <translation>Message: </translation>
    </message>
    <message>
        <source>引用：</source>
        <translation>Quoted: </translation>
    </message>
    <message>
        <source>原始内容：</source>
        <translation>Stored content:</translation>
    </message>
</context>
<context>
    <name>MessageContentColumn</name>
    <message>
        <source>显示原始内容</source>
        <translation>Show the stored content</translation>
    </message>
</context>
<context>
    <name>MessageLabels</name>
    <message>
        <source>Emoji</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>邮件</source>
        <translation>Mail</translation>
    </message>
    <message>
        <source>语音</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>对方</source>
        <translation>Them</translation>
    </message>
    <message>
        <source>@Emoji</source>
        <translation>@Emoji</translation>
    </message>
    <message>
        <source>@双击打开图片</source>
        <translation>@Picture (double-click to open)</translation>
    </message>
    <message>
        <source>@语音文件</source>
        <translation>@Voice message</translation>
    </message>
    <message>
        <source>@视频通话</source>
        <translation>@Video call</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>备份密码</source>
        <translation>Backup password</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PictureWindow</name>
    <message>
        <source>图片展示</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>地区：</source>
        <translation>Region: </translation>
    </message>
</context>
<context>
    <name>SearchAll</name>
    <message>
        <source>请输入要搜索的关键字（只有空格不算）</source>
        <translation>Please enter a keyword to search for (spaces alone do not count)</translation>
    </message>
    <message>
        <source>结束日期早于开始日期</source>
        <translation>The end date is before the start date</translation>
    </message>
</context>
<context>
    <name>SearchAllModel</name>
    <message>
        <source>联系人</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>发送时间</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Who</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
</context>
<context>
    <name>SearchAllWindow</name>
    <message>
        <source>搜索全部聊天</source>
        <translation>Search all chats</translation>
    </message>
    <message>
        <source>关键字</source>
        <translation>Keyword</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>对方</source>
        <translation>Them</translation>
    </message>
    <message>
        <source>我</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>语音</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>倒序</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>当前无搜索结果</source>
        <translation>No search results</translation>
    </message>
    <message>
        <source>联系人</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>发送时间</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Who</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>请先读取用户记录</source>
        <translation>Read an account first</translation>
    </message>
    <message>
        <source>（已停止）</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>共找到 %1 条记录，涉及 %2 个聊天</source>
        <translation>%1 records found in %2 chats</translation>
    </message>
    <message>
        <source>无法打开聊天记录：</source>
        <translation>The chat history cannot be opened: </translation>
    </message>
    <message>
        <source>，%1 个聊天无法读取，已跳过</source>
        <translation>; %1 chats could not be read and were skipped</translation>
    </message>
</context>
<context>
    <name>StoreError</name>
    <message>
        <source>数据文件已经关闭</source>
        <translation>The message store was closed</translation>
    </message>
    <message>
        <source>未能读取全部的最后聊天时间</source>
        <translation>The newest times were not all read</translation>
    </message>
    <message>
        <source>数据文件没有打开</source>
        <translation>The message store is not open</translation>
    </message>
    <message>
        <source>一次只能执行一条SQL语句</source>
        <translation>Only one SQL statement may run at a time</translation>
    </message>
    <message>
        <source>SQL语句为空</source>
        <translation>The SQL statement is empty</translation>
    </message>
</context>
<context>
    <name>TextWindow</name>
    <message>
        <source>文字窗口</source>
        <translation>Text</translation>
    </message>
</context>
<context>
    <name>WebExport</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>发送者</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>[语音]</source>
        <translation>[Voice]</translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>User name: </translation>
    </message>
    <message>
        <source>共 %1 条消息</source>
        <translation>%1 messages</translation>
    </message>
    <message>
        <source>，%1 至 %2</source>
        <translation>, %1 to %2</translation>
    </message>
    <message>
        <source>返回目录</source>
        <translation>Back to the index</translation>
    </message>
</context>
</TS>
