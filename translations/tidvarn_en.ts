<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppListDialog</name>
    <message>
        <source>Startup App</source>
        <translation>Startup App</translation>
    </message>
    <message>
        <source>添加自启应用</source>
        <translation>Add a Startup App</translation>
    </message>
    <message>
        <source>搜索...</source>
        <translation>Search...</translation>
    </message>
    <message>
        <source>暂无数据</source>
        <translation>No applications</translation>
    </message>
    <message>
        <source>启动器服务未运行，应用程序文件夹中也没有找到应用</source>
        <translation>The launcher service is not running, and no applications were found in the applications folders.</translation>
    </message>
</context>
<context>
    <name>AppStoreBackend</name>
    <message>
        <source>应用商店服务已退出。</source>
        <translation>The app store service has quit.</translation>
    </message>
    <message>
        <source>应用商店服务没有应答。</source>
        <translation>The app store service did not answer.</translation>
    </message>
    <message>
        <source>应用商店服务的应答无法识别。</source>
        <translation>The app store service&apos;s answer could not be understood.</translation>
    </message>
    <message>
        <source>应用商店服务出错。</source>
        <translation>The app store service reported an error.</translation>
    </message>
    <message>
        <source>正在卸载</source>
        <translation>Removing</translation>
    </message>
    <message>
        <source>%1已不在应用商店的列表中。</source>
        <translation>%1 is no longer in the app store&apos;s list.</translation>
    </message>
    <message>
        <source>应用商店未能卸载%1：%2</source>
        <translation>The app store could not remove %1: %2</translation>
    </message>
    <message>
        <source>%1没有卸载：%2</source>
        <translation>%1 was not removed: %2</translation>
    </message>
    <message numerus="yes">
        <source>卸载在%n分钟内没有完成。</source>
        <translation>
            <numerusform>The removal did not finish within %n minute.</numerusform>
            <numerusform>The removal did not finish within %n minutes.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ApplicationDirectory</name>
    <message>
        <source>zh_CN</source>
        <extracomment>The locale of this translation&apos;s language, used to pick the applications&apos; localized names (&quot;en&quot; for English).</extracomment>
        <translation>en</translation>
    </message>
</context>
<context>
    <name>AppsCommand</name>
    <message>
        <source>用法：
  tidvarn apps --list [--json]
      列出可卸载的应用：标识（桌面文件名）、名称、软件包和大小
  tidvarn apps --remove [--simulate] [--json] 标识…
      卸载这些应用，先列出会移除的每个软件包（包括依赖它们的软件包）、
      各自的大小和总计；--simulate 只列出，不卸载

退出状态：0 成功；2 用法错误、未知的标识或没有软件包拥有的应用（什么也没有卸载）；
3 未卸载，原因写在标准错误输出。
</source>
        <translation>Usage:
  tidvarn apps --list [--json]
      list the applications that can be removed: id (desktop file name),
      name, packages and size
  tidvarn apps --remove [--simulate] [--json] ID…
      remove these applications, first listing every package that goes
      (those that depend on them included), each with its size, and the
      total; --simulate only lists and removes nothing

Exit status: 0 success; 2 usage error, an unknown id or an application that no
package owns (nothing removed); 3 not removed, with the reason on standard
error.
</translation>
    </message>
    <message>
        <source>apps 需要 --list 和 --remove 中的一个</source>
        <translation>apps needs one of --list and --remove</translation>
    </message>
    <message>
        <source>--list 不接受 --simulate 和应用标识</source>
        <translation>--list takes neither --simulate nor application ids</translation>
    </message>
    <message>
        <source>--remove 需要至少一个应用标识</source>
        <translation>--remove needs at least one application id</translation>
    </message>
    <message>
        <source>没有可卸载的应用“%1”：标识未知，或者没有软件包拥有它</source>
        <translation>no removable application &quot;%1&quot;: the id is unknown, or no package owns it</translation>
    </message>
    <message>
        <source>已卸载，释放 %1</source>
        <translation>Removed, %1 freed</translation>
    </message>
    <message>
        <source>将卸载以下软件包：</source>
        <translation>These packages will be removed:</translation>
    </message>
    <message>
        <source>（依赖所选应用，一并卸载）</source>
        <translation>(depends on what you named, removed with it)</translation>
    </message>
    <message>
        <source>共 %1</source>
        <translation>Total %1</translation>
    </message>
    <message>
        <source>用 “tidvarn apps --help” 查看用法。</source>
        <translation>See &quot;tidvarn apps --help&quot; for the usage.</translation>
    </message>
</context>
<context>
    <name>AptGetBackend</name>
    <message>
        <source>这些软件包没有安装：%1</source>
        <translation>These packages are not installed: %1</translation>
    </message>
    <message numerus="yes">
        <source>卸载会连带移除 %n 个未选择的软件包（%1），未卸载任何软件包。</source>
        <translation>
            <numerusform>The removal would also take %n package you did not choose (%1); nothing was removed.</numerusform>
            <numerusform>The removal would also take %n packages you did not choose (%1); nothing was removed.</numerusform>
        </translation>
    </message>
    <message>
        <source>这些软件包没有卸载：%1</source>
        <translation>These packages were not removed: %1</translation>
    </message>
    <message>
        <source>没有可以卸载的软件包。</source>
        <translation>There is no package that can be removed.</translation>
    </message>
    <message>
        <source>卸载前需要先检查会移除哪些软件包。</source>
        <translation>Which packages would go must be checked before removing.</translation>
    </message>
    <message>
        <source>正在卸载</source>
        <translation>Removing</translation>
    </message>
</context>
<context>
    <name>CleanPage</name>
    <message>
        <source>缓存</source>
        <translation>Caches</translation>
    </message>
    <message>
        <source>清理系统和应用程序</source>
        <translation>System and app caches</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <source>清理系统和应用程序的日志信息</source>
        <translation>System and app logs</translation>
    </message>
    <message>
        <source>浏览器缓存</source>
        <translation>Browser Cache</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Trash</translation>
    </message>
    <message>
        <source>清理“回收站”中的文件</source>
        <translation>Files in the Trash</translation>
    </message>
    <message>
        <source>自定义清理</source>
        <translation>Custom Clean</translation>
    </message>
    <message>
        <source>垃圾缓存</source>
        <translation>Junk Files</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>常清理,让电脑更顺畅</source>
        <translation>Clean often, run smoothly</translation>
    </message>
    <message>
        <source>%1（部分保留）</source>
        <translation>%1 (partly kept)</translation>
    </message>
    <message>
        <source>%1，留下%2</source>
        <translation>%1, %2 left</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>正在扫描中,请稍等片刻...</source>
        <translation>Scanning, please wait...</translation>
    </message>
    <message>
        <source>扫描中...</source>
        <translation>Scanning...</translation>
    </message>
    <message>
        <source>开始清理</source>
        <translation>Clean</translation>
    </message>
    <message>
        <source>正在清理中,请稍等片刻...</source>
        <translation>Cleaning, please wait...</translation>
    </message>
    <message>
        <source>清理中...</source>
        <translation>Cleaning...</translation>
    </message>
    <message>
        <source>清理完成</source>
        <translation>Cleaned</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>扫描出%1垃圾</source>
        <translation>Found %1 of junk</translation>
    </message>
    <message>
        <source>己选择%1垃圾</source>
        <translation>%1 of junk selected</translation>
    </message>
    <message>
        <source>已停止清理，清理了%1垃圾</source>
        <translation>Clean stopped; %1 of junk removed</translation>
    </message>
    <message numerus="yes">
        <source>%n项未能清理：%1</source>
        <translation>
            <numerusform>%n item could not be cleaned: %1</numerusform>
            <numerusform>%n items could not be cleaned: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>、</source>
        <comment>between reasons</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>成功清理了%1垃圾</source>
        <translation>Cleaned %1 of junk</translation>
    </message>
    <message>
        <source>请保持清理的好习惯</source>
        <translation>Keep up the good habit of cleaning</translation>
    </message>
    <message>
        <source>清理网页缓存，保留Cookies和历史记录</source>
        <translation>Web cache; cookies and history are kept</translation>
    </message>
    <message>
        <source>清理记录未能保存：%1</source>
        <translation>The clean could not be recorded: %1</translation>
    </message>
</context>
<context>
    <name>CleanStatistics</name>
    <message>
        <source>无法创建文件夹%1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>%1不是普通文件</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>%1正被另一个进程使用</source>
        <translation>%1 is in use by another process</translation>
    </message>
    <message>
        <source>无法锁定%1</source>
        <translation>Cannot lock %1</translation>
    </message>
    <message>
        <source>无法写入%1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>未知的命令：%1</source>
        <translation>unknown command: %1</translation>
    </message>
    <message>
        <source>clean 需要 --list、--preview 和 --run 中的一个</source>
        <translation>clean needs one of --list, --preview and --run</translation>
    </message>
    <message>
        <source>--json 只能与 --preview 一起使用</source>
        <translation>--json can only be used with --preview</translation>
    </message>
    <message>
        <source>--list 不接受类别</source>
        <translation>--list takes no categories</translation>
    </message>
    <message>
        <source>HOME 未设置或不是绝对路径</source>
        <translation>HOME is not set or is not an absolute path</translation>
    </message>
    <message>
        <source>（保留：%1）</source>
        <translation>(kept: %1)</translation>
    </message>
    <message>
        <source>小计：%1</source>
        <translation>Subtotal: %1</translation>
    </message>
    <message>
        <source>共计：%1</source>
        <translation>Total: %1</translation>
    </message>
    <message>
        <source>已中断，未处理</source>
        <translation>interrupted, not processed</translation>
    </message>
    <message>
        <source>已清理：%1</source>
        <translation>Removed: %1</translation>
    </message>
    <message>
        <source>未能删除：</source>
        <translation>Could not remove:</translation>
    </message>
    <message>
        <source>用 “tidvarn --help” 查看用法。</source>
        <translation>See “tidvarn --help” for usage.</translation>
    </message>
    <message>
        <source>清理记录未能保存：%1</source>
        <translation>The clean could not be recorded: %1</translation>
    </message>
    <message>
        <source>用法：
  tidvarn [autostart | show | 其他参数]
      打开窗口（autostart：窗口先隐藏）；已在运行时，让运行中的程序显示窗口
  tidvarn clean --list
      列出垃圾类别：标识和清理页上的名称
  tidvarn clean --preview [--json] [类别…]
      列出清理会删除的每一项（完整路径和大小）及总计；
      --json 输出一个 JSON 文档
  tidvarn clean --run [类别…]
      清理这些类别，输出删除的大小和未能删除的每一项及原因
  tidvarn apps --list | --remove [--simulate] 标识…
      列出或卸载应用，见 “tidvarn apps --help”
  tidvarn --help | --version

类别：cache、log、browser、trash；不指定时为 cache 和 log，即清理页默认勾选的类别。
路径中的反斜杠、不是 UTF-8 的字节和控制字符写作 \\、\xNN 和 \u{NNNN}。

退出状态：0 成功；2 用法错误（什么也没有删除）；3 有项目未能删除，或者清理记录未能保存。
</source>
        <translation>Usage:
  tidvarn [autostart | show | other arguments]
      open the window (autostart: hidden at first); when already running,
      show the running program&apos;s window
  tidvarn clean --list
      list the junk categories: id and name on the Clean page
  tidvarn clean --preview [--json] [CATEGORY…]
      list every item a clean would remove (full path and size) and the total;
      --json prints one JSON document
  tidvarn clean --run [CATEGORY…]
      clean these categories, print the size removed and every item left
      with its reason
  tidvarn apps --list | --remove [--simulate] ID…
      list or remove applications, see &quot;tidvarn apps --help&quot;
  tidvarn --help | --version

Categories: cache, log, browser, trash; without any, cache and log (the ones
the Clean page ticks by default).
In paths, backslashes, bytes that are not UTF-8 and control characters are
written as \\, \xNN and \u{NNNN}.

Exit status: 0 success; 2 usage error (nothing removed); 3 some items could
not be removed, or the clean could not be recorded.
</translation>
    </message>
    <message>
        <source>未知的类别：%1（可用：%2）</source>
        <translation>unknown category: %1 (available: %2)</translation>
    </message>
    <message>
        <source>、</source>
        <comment>between category ids</comment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>处理器</source>
        <translation>Processor</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>硬盘</source>
        <translation>Disk</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>上次清理时间</source>
        <translation>Last clean</translation>
    </message>
    <message>
        <source>上次节省空间</source>
        <translation>Freed last time</translation>
    </message>
    <message>
        <source>累计节省空间</source>
        <translation>Freed in total</translation>
    </message>
    <message>
        <source>清理垃圾</source>
        <translation>Clean Junk</translation>
    </message>
    <message>
        <source>%1 可用 (共 %2)</source>
        <translation>%1 free (of %2)</translation>
    </message>
    <message>
        <source>刚刚</source>
        <translation>Just now</translation>
    </message>
    <message numerus="yes">
        <source>%n分钟前</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n小时前</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n天前</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
    <message>
        <source>太久之前了</source>
        <translation>Long ago</translation>
    </message>
    <message numerus="yes">
        <source>%n周前</source>
        <translation>
            <numerusform>%n week ago</numerusform>
            <numerusform>%n weeks ago</numerusform>
        </translation>
    </message>
    <message>
        <source>从未清理</source>
        <translation>Never</translation>
    </message>
</context>
<context>
    <name>JunkCategory</name>
    <message>
        <source>应用缓存</source>
        <translation>App Cache</translation>
    </message>
    <message>
        <source>日志文件</source>
        <translation>Log Files</translation>
    </message>
    <message>
        <source>浏览器缓存</source>
        <translation>Browser Cache</translation>
    </message>
    <message>
        <source>回收站</source>
        <translation>Trash</translation>
    </message>
</context>
<context>
    <name>JunkEntry</name>
    <message>
        <source>没有删除权限</source>
        <translation>No permission to delete</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>其他文件系统挂载于此</source>
        <translation>Another file system is mounted here</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>Cannot be read</translation>
    </message>
    <message>
        <source>所在位置不安全</source>
        <translation>Its location is not safe</translation>
    </message>
    <message>
        <source>所在位置在扫描后已改变</source>
        <translation>Its location changed after the scan</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Removal failed</translation>
    </message>
    <message>
        <source>文件被锁定为不可更改</source>
        <translation>locked against changes (immutable or append-only)</translation>
    </message>
    <message>
        <source>没有进入文件夹的权限</source>
        <translation>no permission to enter the folder</translation>
    </message>
    <message>
        <source>打开的文件过多</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>浏览器正在运行</source>
        <translation>the browser is running</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>清理</source>
        <translation>Clean</translation>
    </message>
    <message>
        <source>卸载</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>启动项</source>
        <translation>Startup</translation>
    </message>
    <message>
        <source>Tidvarn正在运行</source>
        <translation>Tidvarn is running</translation>
    </message>
</context>
<context>
    <name>MenuPage</name>
    <message>
        <source>&lt;span&gt;版本 %1&lt;/span&gt;&lt;br&gt;&lt;/br&gt;&lt;a style=&apos;color:#32bc84&apos; href=&apos;mailto:feedback@tarvoni.com?subject=[UOS-KORRIMO]&amp;body=&apos;&gt;意见/反馈&lt;/a&gt;&lt;br&gt;&lt;/br&gt;&lt;a style=&apos;color:#32bc84&apos; href=&apos;https://www.tarvoni.com&apos;&gt;@Tarvoni&lt;/a&gt;</source>
        <translation>&lt;span&gt;Version %1&lt;/span&gt;&lt;br&gt;&lt;/br&gt;&lt;a style=&apos;color:#32bc84&apos; href=&apos;mailto:feedback@tarvoni.com?subject=[UOS-KORRIMO]&amp;body=&apos;&gt;Feedback&lt;/a&gt;&lt;br&gt;&lt;/br&gt;&lt;a style=&apos;color:#32bc84&apos; href=&apos;https://www.tarvoni.com&apos;&gt;@Tarvoni&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>PackageKitBackend</name>
    <message>
        <source>正在等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>正在等待其他软件包操作结束</source>
        <translation>Waiting for another package operation to finish</translation>
    </message>
    <message>
        <source>正在等待授权</source>
        <translation>Waiting for authorisation</translation>
    </message>
    <message>
        <source>正在准备</source>
        <translation>Preparing</translation>
    </message>
    <message>
        <source>正在检查依赖关系</source>
        <translation>Checking dependencies</translation>
    </message>
    <message>
        <source>正在卸载</source>
        <translation>Removing</translation>
    </message>
    <message>
        <source>正在清理</source>
        <translation>Cleaning up</translation>
    </message>
    <message>
        <source>正在完成收尾工作</source>
        <translation>Finishing</translation>
    </message>
    <message>
        <source>正在取消</source>
        <translation>Cancelling</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>没有找到软件包服务。</source>
        <translation>No package service was found.</translation>
    </message>
    <message>
        <source>没有获得授权，软件包未卸载。</source>
        <translation>Not authorised; no package was removed.</translation>
    </message>
    <message>
        <source>另一个软件包管理程序正在运行，请等它结束后再试。</source>
        <translation>Another package manager is running. Try again when it has finished.</translation>
    </message>
    <message>
        <source>软件包已不存在，可能已被卸载。</source>
        <translation>The package is gone; it may have been removed already.</translation>
    </message>
    <message>
        <source>卸载会连带移除未列出的软件包，未卸载任何软件包。</source>
        <translation>The removal would take packages that were not listed along; nothing was removed.</translation>
    </message>
    <message>
        <source>卸载已取消。</source>
        <translation>The removal was cancelled.</translation>
    </message>
    <message>
        <source>卸载失败。</source>
        <translation>The removal failed.</translation>
    </message>
    <message>
        <source>卸载涉及计划外的软件包：%1</source>
        <translation>The removal involves packages that were not planned: %1</translation>
    </message>
    <message>
        <source>正在处理</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>软件包服务没有应答。</source>
        <translation>The package service does not answer.</translation>
    </message>
    <message>
        <source>软件包服务出错，未能列出应用。</source>
        <translation>The package service failed; the applications could not be listed.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Tidvarn是一款专为UOS系统开发的系统管理类工具</source>
        <translation>Tidvarn is a system maintenance tool made for UOS</translation>
    </message>
    <message>
        <source>电脑管理</source>
        <translation>Computer Manager</translation>
    </message>
</context>
<context>
    <name>ServicesPage</name>
    <message>
        <source>系统服务</source>
        <translation>System Services</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;开机启动&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;At boot&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;正在运行&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Running&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>没有发现系统服务</source>
        <translation>No system services found</translation>
    </message>
    <message>
        <source>系统服务 (%1)</source>
        <translation>System Services (%1)</translation>
    </message>
</context>
<context>
    <name>StartupApp</name>
    <message>
        <source>Delete App</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>StartupAppsPage</name>
    <message>
        <source>没有发现开机启动应用</source>
        <translation>No startup apps found</translation>
    </message>
    <message>
        <source>添加启动项</source>
        <translation>Add App</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>文件%1不支持开机自启</source>
        <translation>The file %1 cannot start with the session</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>启动项%1已存在，是否替换？</source>
        <translation>The startup entry %1 already exists. Replace it?</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法添加启动项%1</source>
        <translation>Could not add the startup entry %1</translation>
    </message>
</context>
<context>
    <name>StartupPage</name>
    <message>
        <source>启动项</source>
        <translation>Startup Apps</translation>
    </message>
    <message>
        <source>系统服务</source>
        <translation>System Services</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>UnavailableBackend</name>
    <message>
        <source>没有找到软件包服务。请安装 PackageKit（packagekit 软件包）后再试。</source>
        <translation>No package service was found. Install PackageKit (the packagekit package) and try again.</translation>
    </message>
</context>
<context>
    <name>UninstallerPage</name>
    <message>
        <source>搜索...</source>
        <translation>Search...</translation>
    </message>
    <message>
        <source>没有发现应用</source>
        <translation>No applications found</translation>
    </message>
    <message>
        <source>立即卸载</source>
        <translation>Uninstall</translation>
    </message>
    <message>
        <source>应用卸载操作中,请稍等片刻...</source>
        <translation>Uninstalling, please wait...</translation>
    </message>
    <message>
        <source>所有程序 (%1)</source>
        <translation>All Programs (%1)</translation>
    </message>
    <message>
        <source>本机应用 (%1)</source>
        <translation>Installed Apps (%1)</translation>
    </message>
    <message>
        <source>立即卸载 (%1)</source>
        <translation>Uninstall (%1)</translation>
    </message>
    <message>
        <source>确定要卸载以下应用吗？</source>
        <translation>Uninstall these applications?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>卸载</source>
        <translation>Uninstall</translation>
    </message>
    <message>
        <source>取消卸载</source>
        <translation>Cancel removal</translation>
    </message>
    <message>
        <source>大小未知</source>
        <translation>size unknown</translation>
    </message>
    <message>
        <source>无法读取应用列表。</source>
        <translation>The list of applications could not be read.</translation>
    </message>
    <message>
        <source>正在查找应用...</source>
        <translation>Looking for applications...</translation>
    </message>
    <message>
        <source>正在计算将要卸载的软件包...</source>
        <translation>Working out which packages would be removed...</translation>
    </message>
    <message>
        <source>正在卸载</source>
        <translation>Removing</translation>
    </message>
    <message>
        <source>%1    （依赖所选软件，将一并卸载）</source>
        <translation>%1    (needs what you selected, removed with it)</translation>
    </message>
    <message>
        <source>释放的空间未知</source>
        <translation>The space freed is unknown</translation>
    </message>
    <message>
        <source>将释放至少 %1 空间</source>
        <translation>Frees at least %1</translation>
    </message>
    <message>
        <source>将释放 %1 空间</source>
        <translation>Frees %1</translation>
    </message>
</context>
</TS>
