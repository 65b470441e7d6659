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
