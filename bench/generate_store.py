#!/usr/bin/env python3
"""Writes a large export folder with the iOS WeChat store schema, for benchmarks.

Deterministic from --seed: the same arguments always give the same store.
Layout: <out>/<32-char account>/DB/MM.sqlite; with --pictures N the large
conversation's first N picture messages get a file Img/<hash>/<id>.pic (a JPEG
start and filler bytes: the exports copy pictures, they never decode them). With
--layout split, as current app versions keep an account: the conversation
tables spread over MM.sqlite and DB/message_1..4.sqlite, the large one split
over message_1 and message_2, and every contact in DB/WCDB_Contact.sqlite with
its names in a protobuf blob; MM.sqlite keeps part of the contacts, some under
stale names.
"""
import argparse
import hashlib
import os
import random
import sqlite3
import sys

ACCOUNT = "b1e5a5c0ffee0123456789abcdef0123"

FRIEND = """CREATE TABLE Friend (TableVer integer default 1, UsrName text not null primary key on conflict replace,
  NickName text, Uin integer default 0, Email text, Mobile text, Sex integer default 0, FullPY text,
  ShortPY blob, Img text, Type integer default 0, LastChatTime integer default 0, Draft text)"""
FRIEND_EXT = """CREATE TABLE Friend_Ext (UsrName text not null primary key on conflict replace, ConType integer default 0,
  ConRemark text, ConRemark_PYShort text, ConRemark_PYFull text, ConQQMBlog text, ConSMBlog text,
  ConChatRoomMem text, ConIntRes1 integer default 0, ConIntRes2 integer default 0, ConIntRes3 integer default 0,
  ConStrRes1 text, ConStrRes2 text, ConStrRes3 text)"""
CHAT = """CREATE TABLE {} (TableVer integer default 1, MesLocalID integer primary key autoincrement,
  MesSvrID bigint default 0, CreateTime integer default 0, Message text, Status integer default 0,
  ImgStatus integer default 0, Type integer, Des integer)"""

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
GIVEN = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鑫斌宇浩凯健俊帆帅旭宁欣怡佳琪梦雪晨曦子涵一诺思远"
# Rare characters and emoji beyond the BMP, as some nicknames carry them.
ASTRAL = ["𠀋", "𡈽", "𤭢", "🌸", "😀", "🐱"]
PROVINCES = ["广东", "北京", "上海", "浙江", "江苏", "四川", "湖北", "湖南", "福建", "山东"]
CITIES = ["广州", "深圳", "杭州", "南京", "成都", "武汉", "长沙", "厦门", "青岛", "苏州"]
PHRASES = [
    "你好", "在吗？", "晚上一起吃饭吧", "好的，没问题", "哈哈哈哈", "明天几点开会？", "收到，谢谢！",
    "我刚到家", "周末有空吗", "这个文件你看一下", "路上堵车了，晚点到", "生日快乐🎂", "辛苦了",
    "今天天气不错", "稍等一下", "已经发给你了", "好久不见，最近怎么样？", "晚安😴", "明白了",
    "这个价格可以再便宜点吗", "下午三点在公司楼下见", "刚才在忙，没看到消息", "OK", "👍",
    "记得带伞，今天有雨", "孩子今天考试考得不错", "下班了吗？", "我们在老地方等你",
]
EMOJI_XML = '<msg><emoji fromusername="{}" tousername="{}" type="2" md5="{}" len="{}"/></msg>'
APP_XML = '<msg><appmsg appid="" sdkver="0"><title>{}</title><des>{}</des><type>5</type><url>https://example.invalid/{}</url></appmsg></msg>'


WCDB_FRIEND = """CREATE TABLE Friend (userName TEXT PRIMARY KEY, type INTEGER DEFAULT 0, certificationFlag INTEGER DEFAULT 0,
  imgStatus INTEGER DEFAULT 0, encodeUserName TEXT, dbContactLocal BLOB, dbContactOther BLOB, dbContactRemark BLOB,
  dbContactHeadImage BLOB, dbContactProfile BLOB, dbContactSocial BLOB, dbContactChatRoom BLOB, dbContactBrand BLOB)"""
SHARDS = 4


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def pb_text(field, text):
    data = text.encode("utf-8")
    return varint(field << 3 | 2) + varint(len(data)) + data


def remark_blob(nick, remark):
    blob = pb_text(1, nick) + pb_text(2, "")
    if remark is not None:
        blob += pb_text(3, remark)
    return blob + pb_text(6, "py") + pb_text(8, "1,2")


def open_store(path):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    return db


def user_hash(name):
    return hashlib.md5(name.encode("ascii")).hexdigest()


def nickname(rng):
    name = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.randint(1, 2)))
    if rng.random() < 0.03:
        name += rng.choice(ASTRAL)
    return name


def message_text(rng, n):
    # Now and then a message of several lines.
    sep = "\n" if n > 1 and rng.random() < 0.1 else "，"
    return sep.join(rng.choice(PHRASES) for _ in range(n))


def make_message(rng, group, member_names, self_name, peer):
    r = rng.random()
    des = 0 if rng.random() < 0.45 else 1
    if r < 0.70:
        t, text = 1, message_text(rng, rng.choice((1, 1, 1, 2, 3, 6)))
    elif r < 0.78:
        t, text = 3, '<msg><img length="{}" hdlength="0"/></msg>'.format(rng.randint(5000, 90000))
    elif r < 0.84:
        t, text = 34, '<msg><voicemsg length="{}" voicelength="{}"/></msg>'.format(rng.randint(1000, 9000), rng.randint(1000, 60000))
    elif r < 0.89:
        t, text = 47, EMOJI_XML.format(self_name, peer, "%032x" % rng.getrandbits(128), rng.randint(1000, 50000))
    elif r < 0.93:
        t, text = 49, APP_XML.format(message_text(rng, 1), message_text(rng, 2), rng.randint(1, 10**6))
    elif r < 0.95:
        t, text = 10000, rng.choice(["你已添加了对方，现在可以开始聊天了。", "对方撤回了一条消息", "群聊名称已修改"])
    elif r < 0.97:
        t, text = 43, '<msg><videomsg length="{}" playlength="{}"/></msg>'.format(rng.randint(10**5, 10**7), rng.randint(1, 120))
    elif r < 0.98:
        t, text = 48, '<msg><location x="23.1" y="113.3" label="广州市天河区"/></msg>'
    elif r < 0.99:
        t, text = 42, '<msg username="wxid_card{}" nickname="{}"/>'.format(rng.randint(1, 9999), nickname(rng))
    else:
        t, text = 50, "<voipmsg type=\"VoIPBubbleMsg\"/>"
    if group and des == 1 and member_names:
        text = rng.choice(member_names) + ":\n" + text
    return t, des, text


def write_pictures(rng, stores, user, folder, limit):
    """A file for each of the first `limit` picture messages of the user's conversation."""
    os.makedirs(folder, exist_ok=True)
    table = "Chat_" + user_hash(user)
    written = 0
    for store in stores:
        for (local_id,) in store.execute("SELECT MesLocalID FROM {} WHERE Type=3 ORDER BY MesLocalID".format(table)):
            if written >= limit:
                return
            size = rng.randint(8_000, 24_000)
            with open(os.path.join(folder, "%d.pic" % local_id), "wb") as f:
                f.write(b"\xff\xd8\xff\xe0" + rng.randbytes(size))
            written += 1


# Sizes by --scale: contacts, messages, the large conversation, the second one.
SCALES = {
    1: (5000, 1_000_000, 200_000, 0),
    10: (20_000, 10_000_000, 1_000_000, 200_000),
}
# Messages are drawn from a pool of this many per kind of conversation (one to
# one, group), built by the seeded generator in Python; the rows themselves are
# written by the engine from a recursive count, so ten million take a minute
# or two instead of a quarter of an hour.
POOL = 1 << 16
# A deterministic scramble of the row number into the pool and into the gaps
# between times and server ids; small factors keep every product in 64 bits.
PICK = "((((n.i + {salt}) * 2654435761) >> 11) % {pool})"
GAP = "(((n.i + {salt}) * 40503) % {spread})"


def fill_pool(db, rng, self_name):
    db.execute("CREATE TEMP TABLE pool (g INTEGER, k INTEGER, Type INTEGER, Des INTEGER, Message TEXT, ImgStatus INTEGER,"
               " PRIMARY KEY (g, k)) WITHOUT ROWID")
    members = ["wxid_member%04d" % rng.randint(0, 9999) for _ in range(64)]
    rows = []
    for group in (0, 1):
        for k in range(POOL):
            typ, des, text = make_message(rng, bool(group), members, self_name, "wxid_peer%04d" % (k % 997))
            rows.append((group, k, typ, des, text, 1 if typ == 3 else 0))
    db.executemany("INSERT INTO temp.pool VALUES (?,?,?,?,?,?)", rows)


def insert_messages(db, schema, table, group, first, count, t0, span, svr0, salt):
    """Rows first .. first+count-1 of a conversation of span seconds from t0:
    times rise (now and then two in one second), server ids rise."""
    if count <= 0:
        return
    total = first + count
    step = max(1, span // max(1, total))
    spread = max(1, 2 * step)
    db.execute(
        ("INSERT INTO \"{schema}\".\"{table}\" (MesSvrID, CreateTime, Message, Status, ImgStatus, Type, Des) "
         "WITH RECURSIVE n(i) AS (SELECT {first} UNION ALL SELECT i + 1 FROM n WHERE i < {last}) "
         "SELECT {svr0} + n.i * 1000 + " + GAP.format(salt=salt, spread=1000) + ", "
         "{t0} + (n.i * {step2} + " + GAP.format(salt=salt, spread=spread) + ") / 2, "
         "p.Message, 2, p.ImgStatus, p.Type, p.Des FROM n CROSS JOIN temp.pool p ON p.g = {group} AND p.k = "
         + PICK.format(salt=salt, pool=POOL)).format(
            schema=schema, table=table, first=first, last=total - 1, svr0=svr0, t0=t0, step2=2 * step, group=group))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("out", help="export folder to create")
    ap.add_argument("--scale", type=int, choices=sorted(SCALES), default=1,
                    help="1: 5,000 contacts, 1,000,000 messages, one conversation of 200,000; "
                         "10: 20,000 contacts, 10,000,000 messages, conversations of 1,000,000 and 200,000")
    ap.add_argument("--contacts", type=int)
    ap.add_argument("--messages", type=int)
    ap.add_argument("--big", type=int, help="messages of the one large conversation")
    ap.add_argument("--second", type=int, help="messages of a second large conversation (wxid_bigconversation1)")
    ap.add_argument("--seed", type=int, default=20121107)
    ap.add_argument("--layout", choices=("classic", "split"), default="classic")
    ap.add_argument("--pictures", type=int, default=0, help="picture files of the large conversation")
    args = ap.parse_args()
    contacts, messages, big, second = SCALES[args.scale]
    args.contacts = contacts if args.contacts is None else args.contacts
    args.messages = messages if args.messages is None else args.messages
    args.big = big if args.big is None else args.big
    args.second = second if args.second is None else args.second
    if args.contacts < 1:
        sys.exit("--contacts must be at least 1 (the first holds the large conversation)")
    if args.pictures and args.layout == "split":
        sys.exit("--pictures is for the classic layout (its message ids are those of one table)")
    if args.second > 0 and args.contacts < 2:
        sys.exit("--second needs at least 2 contacts")
    if not 0 <= args.big <= args.messages or not 0 <= args.second <= args.messages - args.big:
        sys.exit("--big and --second must lie between 0 and --messages together")

    rng = random.Random(args.seed)
    split = args.layout == "split"
    db_dir = os.path.join(args.out, ACCOUNT, "DB")
    os.makedirs(db_dir, exist_ok=True)
    db = open_store(os.path.join(db_dir, "MM.sqlite"))
    db.execute(FRIEND)
    db.execute(FRIEND_EXT)
    # Every message file is written through this one connection: the split
    # layout's files are attached, "main" is MM.sqlite.
    schemas = ["main"]
    contacts_db = None
    if split:
        for n in range(1, SHARDS + 1):
            path = os.path.join(db_dir, "message_%d.sqlite" % n)
            if os.path.exists(path):
                os.remove(path)
            db.execute("ATTACH ? AS ?", (path, "message_%d" % n))
            db.execute("PRAGMA \"message_%d\".journal_mode=OFF" % n)
            db.execute("PRAGMA \"message_%d\".synchronous=OFF" % n)
            schemas.append("message_%d" % n)
        contacts_db = open_store(os.path.join(db_dir, "WCDB_Contact.sqlite"))
        contacts_db.execute(WCDB_FRIEND)

    names = []
    friends, friend_ext, wcdb = [], [], []
    for i in range(args.contacts):
        r = rng.random()
        if i == 0:
            name = "wxid_bigconversation0"
        elif i == 1 and args.second > 0:
            name = "wxid_bigconversation1"
        elif r < 0.12:
            name = "%d@chatroom" % (10**9 + i)
        elif r < 0.16:
            name = "gh_%012x" % rng.getrandbits(48)
        else:
            name = "wxid_%010x%d" % (rng.getrandbits(40), i)
        names.append(name)
        nick = nickname(rng) + ("群" if name.endswith("@chatroom") else "")
        remark = rng.choice([None, "", "  ", nickname(rng)]) if rng.random() < 0.3 else None
        sign = message_text(rng, 1)
        ext = "<sign>{}</sign><province>{}</province><city>{}</city>".format(
            sign, rng.choice(PROVINCES), rng.choice(CITIES))
        sex = rng.choice((0, 1, 2))
        has_ext = rng.random() < 0.97
        # In the split layout MM.sqlite keeps about half the contacts, a
        # quarter of those under a name since changed.
        in_mm = not split or rng.random() < 0.5
        if in_mm:
            mm_nick = nickname(rng) if split and rng.random() < 0.25 else nick
            friends.append((name, mm_nick, sex, 3))
            if has_ext:
                friend_ext.append((name, remark, ext))
        if split:
            wcdb.append((name, 3, remark_blob(nick, remark), pb_text(3, "zh_CN")))
    db.executemany("INSERT INTO Friend (UsrName, NickName, Sex, Type) VALUES (?,?,?,?)", friends)
    db.executemany("INSERT INTO Friend_Ext (UsrName, ConRemark, ConStrRes2) VALUES (?,?,?)", friend_ext)
    if split:
        contacts_db.executemany("INSERT INTO Friend (userName, type, dbContactRemark, dbContactProfile) VALUES (?,?,?,?)",
                                wcdb)

    # Message counts: the large conversations, the rest spread with a long
    # tail; about a fifth of the contacts have no conversation table at all,
    # and a few have one without messages (a deleted chat).
    fixed = {0: args.big}
    if args.second > 0:
        fixed[1] = args.second
    with_table = sorted(fixed) + [i for i in range(len(fixed), args.contacts) if rng.random() < 0.8]
    spread = with_table[len(fixed):]
    rest = args.messages - sum(fixed.values())
    weights = [0.0 if k > 0 and rng.random() < 0.01 else 1.0 / (k + 1) ** 0.8 for k in range(len(spread))]
    total_w = sum(weights) or 1.0
    counts = dict(fixed)
    assigned = 0
    for k, idx in enumerate(spread):
        c = int(rest * weights[k] / total_w)
        counts[idx] = c
        assigned += c
    if spread:
        counts[spread[0]] += rest - assigned
    else:
        counts[0] += rest

    self_name = "wxid_accountholder"
    fill_pool(db, rng, self_name)
    start = 1_330_000_000  # 2012
    end = 1_790_000_000    # 2026
    for k, idx in enumerate(with_table):
        name = names[idx]
        table = "Chat_" + user_hash(name)
        n = counts.get(idx, 0)
        # Which file holds the table: spread evenly; the large one's first
        # half in message_1, the rest in message_2.
        if not split:
            parts = [("main", 0, n)]
        elif idx == 0:
            parts = [(schemas[1], 0, n // 2), (schemas[2], n // 2, n - n // 2)]
        else:
            parts = [(schemas[k % len(schemas)], 0, n)]
        group = 1 if name.endswith("@chatroom") else 0
        t0 = rng.randint(start, start + (end - start) // 2)
        span = end - t0
        svr0 = rng.getrandbits(52)
        salt = rng.randint(0, 1 << 20)
        for schema, first, part in parts:
            db.execute(CHAT.format("\"%s\".\"%s\"" % (schema, table)))
            insert_messages(db, schema, table, group, first, part, t0, span, svr0, salt)
    db.execute("DROP TABLE temp.pool")
    db.commit()
    for schema in schemas[1:]:
        db.execute("DETACH \"%s\"" % schema)
    if args.pictures > 0:
        write_pictures(rng, [db], names[0],
                       os.path.join(args.out, ACCOUNT, "Img", user_hash(names[0])), args.pictures)
    db.close()
    if contacts_db:
        contacts_db.commit()
        contacts_db.close()
    print(os.path.join(args.out, ACCOUNT))


if __name__ == "__main__":
    main()
