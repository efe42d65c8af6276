#pragma once

// A member roster as users keep them, in code page 932: every line is an ID
// (three capitals, five digits), a blank, a Japanese family and given name
// in double-byte characters separated by an ideographic space, and now and
// then a prefecture, an ASCII handle in brackets or a short remark; CR LF
// ends each line. Names follow a skewed distribution, as in real rosters,
// so that many lines share their first characters once the ID has moved to
// the end.
//
// The file depends only on the seed: the first N lines of a longer roster
// are the roster of N lines. About 35 bytes a line (1,000,000 lines are
// about 33.5 MiB).
//
// Two other shapes come from the same words. A mixed list, as pasted
// together from logs and messages: about 57 bytes a line, three lines in
// ten without a leading ID (a date, a name or a reply's subject first, some
// with an ID further on), and three lines in four a repeat of an earlier
// one. A list of handles: every line begins with an ASCII handle (any
// letter, some capitalised) and ends with an ID no other line has, so that
// a typed letter has lines to jump to and the line a jump lands on can be
// told from its ID. A duplicate-heavy roster: member lines, a few thousand
// distinct ones each listed many times. A short roster: a handle and a
// unique ID alone, about 18 bytes a line, where what the list keeps per
// line weighs most against the file.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>

namespace roster {

// splitmix64: the same sequence on every compiler and library, unlike the
// standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint32_t Uniform(std::uint32_t n) { return static_cast<std::uint32_t>((Next() >> 32) * n >> 32); }
    bool Chance(unsigned percent) { return Uniform(100) < percent; }

private:
    std::uint64_t m_state;
};

// `text` converted by iconv from one code to the other, whole; `what`
// names the text when it does not convert.
inline std::string Convert(const char* to, const char* from, const std::string& text, const std::string& what)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no CP932");
    std::string in(text);
    std::string out(in.size() * 2 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = in.size();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0)
        throw std::runtime_error(what);
    out.resize(out.size() - dstLeft);
    return out;
}

inline std::string ToCp932(const char* utf8)
{
    return Convert("CP932", "UTF-8", utf8, std::string("not in CP932: ") + utf8);
}

// Words drawn with weights 1/(rank+1)^skew: the first words are the most
// common, as Sato and Suzuki are.
class Pool {
public:
    Pool(std::initializer_list<const char*> words, double skew)
    {
        double total = 0;
        for (const char* w : words) {
            m_words.push_back(ToCp932(w));
            total += 1.0 / std::pow(static_cast<double>(m_words.size()), skew);
            m_cumulative.push_back(total);
        }
        for (double& c : m_cumulative)
            c /= total;
    }
    const std::string& Pick(Random& random) const
    {
        const double u = static_cast<double>(random.Next() >> 11) * 0x1.0p-53;
        size_t lo = 0;
        size_t hi = m_cumulative.size() - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (m_cumulative[mid] < u)
                lo = mid + 1;
            else
                hi = mid;
        }
        return m_words[lo];
    }

private:
    std::vector<std::string> m_words;
    std::vector<double> m_cumulative;
};

enum class Shape { IdFirst, Mixed, Handles, Duplicates, Short };

// "id", "mixed", "handles", "dups", "short"; throws on another name.
inline Shape ShapeNamed(std::string_view name)
{
    if (name == "id")
        return Shape::IdFirst;
    if (name == "mixed")
        return Shape::Mixed;
    if (name == "handles")
        return Shape::Handles;
    if (name == "dups")
        return Shape::Duplicates;
    if (name == "short")
        return Shape::Short;
    throw std::runtime_error("no roster shape " + std::string(name) + " (id, mixed, handles, dups, short)");
}

inline const char* ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::IdFirst:
        return "id";
    case Shape::Mixed:
        return "mixed";
    case Shape::Handles:
        return "handles";
    case Shape::Duplicates:
        return "dups";
    case Shape::Short:
        return "short";
    }
    return "id";
}

class Maker {
public:
    explicit Maker(std::uint64_t seed, Shape shape = Shape::IdFirst)
        : m_random(seed), m_seed(seed), m_shape(shape), m_pick(seed ^ 0x5EED5EED5EED5EEDULL)
    {
    }

    // Appends one line, CR LF included.
    void AppendLine(std::string& out)
    {
        switch (m_shape) {
        case Shape::IdFirst:
            AppendIdLine(m_random, out);
            break;
        case Shape::Mixed: {
            // A new line, or one drawn from those before it: the early lines
            // come back most often, as a much quoted message does.
            const bool fresh = m_distinct == 0 || m_pick.Chance(25);
            const std::uint32_t k = fresh ? m_distinct++ : m_pick.Uniform(m_distinct);
            // Each distinct line has its own generator, so that a repeat
            // needs no memory of the lines before.
            Random r(m_seed * 0x100000001B3ULL + k + 1);
            AppendMixedLine(r, out);
            break;
        }
        case Shape::Handles:
            AppendHandleLine(m_random, out);
            break;
        case Shape::Duplicates: {
            // Members listed again and again: a few thousand distinct
            // lines, most of them repeated hundreds of times or more.
            const bool fresh = m_distinct == 0 || (m_distinct < kDistinctDuplicates && m_pick.Chance(1));
            const std::uint32_t k = fresh ? m_distinct++ : m_pick.Uniform(m_distinct);
            Random r(m_seed * 0x100000001B3ULL + k + 1);
            AppendIdLine(r, out);
            break;
        }
        case Shape::Short:
            AppendShortLine(m_random, out);
            break;
        }
        ++m_lines;
    }

private:
    void AppendId(Random& r, std::string& out)
    {
        char id[9];
        std::snprintf(id, sizeof id, "%c%c%c%05u", 'A' + r.Uniform(26), 'A' + r.Uniform(26), 'A' + r.Uniform(26),
                      r.Uniform(100000));
        out.append(id, 8);
    }

    void AppendName(Random& r, std::string& out)
    {
        out += m_family.Pick(r);
        out += m_ideographicSpace;
        out += (r.Chance(15) ? m_kanaGiven : m_given).Pick(r);
    }

    void AppendMixedLine(Random& r, std::string& out)
    {
        if (r.Chance(70)) {
            std::string line;
            AppendIdLine(r, line);
            line.resize(line.size() - 2);
            out += line;
            out += ' ';
            out += m_phrase.Pick(r);
            if (r.Chance(50)) {
                out += ' ';
                out += m_phrase.Pick(r);
            }
            out += "\r\n";
            return;
        }
        switch (r.Uniform(3)) {
        case 0: {
            char date[32];
            std::snprintf(date, sizeof date, "%04u/%02u/%02u %02u:%02u ", 1996 + r.Uniform(4), 1 + r.Uniform(12),
                          1 + r.Uniform(28), r.Uniform(24), r.Uniform(60));
            out += date;
            AppendName(r, out);
            out += ' ';
            out += m_phrase.Pick(r);
            break;
        }
        case 1:
            AppendName(r, out);
            out += m_san;
            out += m_phrase.Pick(r);
            out += ' ';
            out += m_phrase.Pick(r);
            break;
        default:
            out += r.Chance(50) ? "Re: " : "RE:";
            out += m_phrase.Pick(r);
            out += ' ';
            out += m_prefecture.Pick(r);
            out += ' ';
            out += m_remark.Pick(r);
            break;
        }
        if (r.Chance(40)) {
            out += " ID:";
            AppendId(r, out);
        }
        out += "\r\n";
    }

    // Three to eight letters, the first one a capital now and then, and at
    // times an underscore and a digit.
    static void AppendHandle(Random& r, std::string& out)
    {
        const unsigned n = 3 + r.Uniform(6);
        for (unsigned i = 0; i < n; ++i)
            out += static_cast<char>((i == 0 && r.Chance(30) ? 'A' : 'a') + r.Uniform(26));
        if (r.Chance(40)) {
            out += '_';
            out += static_cast<char>('0' + r.Uniform(10));
        }
    }

    void AppendHandleLine(Random& r, std::string& out)
    {
        AppendHandle(r, out);
        out += ' ';
        AppendName(r, out);
        out += ' ';
        AppendUniqueId(out);
        out += "\r\n";
    }

    // A handle and an ID no other line has: about 18 bytes a line.
    void AppendShortLine(Random& r, std::string& out)
    {
        AppendHandle(r, out);
        out += ' ';
        AppendUniqueId(out);
        out += "\r\n";
    }

    // The line's number scrambled by a multiplier prime to the number of
    // IDs: a different ID for every line.
    void AppendUniqueId(std::string& out)
    {
        constexpr std::uint64_t kIds = 26ULL * 26 * 26 * 100000;
        const std::uint64_t v = (m_lines * 1000003ULL + 12345) % kIds;
        const auto letters = static_cast<unsigned>(v / 100000);
        char id[9];
        std::snprintf(id, sizeof id, "%c%c%c%05u", 'A' + letters / 676, 'A' + letters / 26 % 26, 'A' + letters % 26,
                      static_cast<unsigned>(v % 100000));
        out.append(id, 8);
    }

    static constexpr std::uint32_t kDistinctDuplicates = 5000;

    void AppendIdLine(Random& r, std::string& out)
    {
        char id[9];
        std::snprintf(id, sizeof id, "%c%c%c%05u", 'A' + r.Uniform(26), 'A' + r.Uniform(26), 'A' + r.Uniform(26),
                      r.Uniform(100000));
        out.append(id, 8);
        out += ' ';
        out += m_family.Pick(r);
        out += m_ideographicSpace;
        out += (r.Chance(15) ? m_kanaGiven : m_given).Pick(r);
        if (r.Chance(80)) {
            out += ' ';
            out += m_prefecture.Pick(r);
        }
        if (r.Chance(70)) {
            out += " (";
            const unsigned n = 3 + r.Uniform(6);
            for (unsigned i = 0; i < n; ++i)
                out += static_cast<char>('a' + r.Uniform(26));
            if (r.Chance(40)) {
                out += '_';
                out += static_cast<char>('0' + r.Uniform(10));
                out += static_cast<char>('0' + r.Uniform(10));
            }
            out += ')';
        }
        if (r.Chance(30)) {
            out += ' ';
            out += m_remark.Pick(r);
        }
        out += "\r\n";
    }

    Random m_random;
    std::uint64_t m_seed;
    Shape m_shape;
    Random m_pick;
    std::uint32_t m_distinct = 0;
    std::uint64_t m_lines = 0;
    const std::string m_ideographicSpace = ToCp932("\u3000");
    const std::string m_san = ToCp932("さん ");
    const Pool m_phrase {
        { "例会のお知らせ", "了解しました", "よろしくお願いします", "オフ会の件", "ログを送ります", "お久しぶりです",
          "入会の挨拶", "パソコン通信は楽しい", "アップロードしました", "返信ありがとうございます", "会議室の移転について",
          "チャットに来てください", "メールを読みました", "新しいモデムを買いました", "ダウンロードできません",
          "今夜は接続が重い", "掲示板の規約", "次回の幹事", "ﾊﾟｽﾜｰﾄﾞ変更", "ﾌｫｰﾗﾑ移転" },
        0.8
    };
    const Pool m_family {
        { "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村", "小林", "加藤", "吉田", "山田", "佐々木",
          "山口", "松本", "井上", "木村", "林", "斎藤", "清水", "山崎", "森", "池田", "橋本", "阿部", "石川", "山下",
          "中島", "石井", "小川", "前田", "岡田", "長谷川", "藤田", "後藤", "近藤", "村上", "遠藤", "青木", "坂本",
          "斉藤", "福田", "太田", "西村", "藤井", "金子", "岡本", "藤原", "中野", "三浦", "原田", "中川", "松田",
          "竹内", "小野", "田村", "中山", "和田", "石田", "森田", "上田", "原", "内田", "柴田", "酒井", "宮崎", "横山",
          "高木", "安藤", "宮本", "大野", "小島", "谷口", "今井", "工藤", "高田", "増田", "丸山", "杉山", "村田",
          "大塚", "新井", "小山", "平野", "藤本", "河野", "上野", "野口", "武田", "松井", "千葉", "岩崎", "菅原",
          "木下", "久保", "佐野", "野村", "松尾", "市川", "菊地", "杉本", "古川", "大西", "島田", "水野", "桜井",
          "高野", "渡部", "吉川", "山内", "西田", "飯田", "菊池", "西川", "小松", "北村", "安田", "五十嵐", "川口",
          "平田", "関", "中田", "久保田", "服部", "東", "岩田", "土屋", "川崎", "福島", "本田", "辻", "樋口", "秋山",
          "田口", "永井", "山中", "中西", "吉村", "川上", "石原", "大橋", "松岡", "馬場", "浜田", "森本", "星野",
          "矢野", "浅野", "大久保", "松下", "吉井", "小池", "野田", "荒木", "大谷", "内藤", "松浦", "熊谷", "黒田" },
        0.9
    };
    const Pool m_given {
        { "太郎", "一郎", "健", "誠", "翔", "大輔", "拓也", "直樹", "和也", "達也", "健太", "裕介", "浩二", "修",
          "隆", "剛", "学", "聡", "智也", "雄一", "正樹", "亮", "勇気", "大樹", "翼", "蓮", "陽翔", "悠真", "湊",
          "花子", "恵子", "幸子", "裕子", "直美", "久美子", "陽子", "真由美", "美穂", "愛", "彩", "舞", "優子",
          "明美", "智子", "由美", "恵美", "麻衣", "千尋", "美咲", "結衣", "陽菜", "葵", "凛", "芽依", "さくら",
          "ひろし", "たかし", "まこと", "ゆうき", "あゆみ", "みどり", "かおり", "ひとみ", "めぐみ", "しのぶ",
          "信之", "秀樹", "康弘", "俊介", "哲也", "光男", "昭二", "弘", "稔", "進", "勝利", "和子", "洋子",
          "節子", "京子", "美智子", "典子", "礼子", "文子", "喜美子", "英樹", "雅人", "晃", "功", "孝之" },
        0.6
    };
    const Pool m_kanaGiven {
        { "マリア", "エミ", "ケン", "ジョージ", "アンナ", "リサ", "ナオミ", "ユウキ", "カズ", "ミカ", "ジュン",
          "レイ", "ショウ", "アキラ", "ヒカル" },
        0.5
    };
    const Pool m_prefecture {
        { "東京都", "神奈川県", "大阪府", "愛知県", "埼玉県", "千葉県", "兵庫県", "北海道", "福岡県", "静岡県",
          "茨城県", "広島県", "京都府", "宮城県", "新潟県", "長野県", "岐阜県", "栃木県", "群馬県", "岡山県",
          "福島県", "三重県", "熊本県", "鹿児島県", "沖縄県", "滋賀県", "山口県", "愛媛県", "奈良県", "長崎県",
          "青森県", "岩手県", "大分県", "石川県", "山形県", "宮崎県", "富山県", "秋田県", "香川県", "和歌山県",
          "佐賀県", "山梨県", "福井県", "徳島県", "高知県", "島根県", "鳥取県" },
        0.7
    };
    const Pool m_remark {
        { "会員", "幹事", "SYSOP", "新規", "休会中", "ﾊﾟｿｺﾝ通信", "ROM専", "OB", "要連絡", "フォーラム" }, 0.5
    };
};

// The same roster may be saved as today's editors do, as UTF-8 with or
// without a byte-order mark: the same text, so a CP932 twin to time it by.
enum class Encoding { Cp932, Utf8, Utf8Marked };

inline bool ParseEncoding(const std::string& name, Encoding* encoding)
{
    if (name == "cp932")
        *encoding = Encoding::Cp932;
    else if (name == "utf8")
        *encoding = Encoding::Utf8;
    else if (name == "utf8-mark")
        *encoding = Encoding::Utf8Marked;
    else
        return false;
    return true;
}

inline const char* EncodingName(Encoding encoding)
{
    return encoding == Encoding::Cp932 ? "cp932" : encoding == Encoding::Utf8 ? "utf8" : "utf8-mark";
}

// CP932 text (whole lines) as UTF-8.
inline std::string Cp932ToUtf8(const std::string& cp932)
{
    return Convert("UTF-8", "CP932", cp932, "the roster is not CP932");
}

// Writes `lines` lines to `path`; returns the number of bytes written.
inline std::uint64_t WriteRoster(const std::string& path, std::uint64_t lines, std::uint64_t seed = 1,
                                 Shape shape = Shape::IdFirst, Encoding encoding = Encoding::Cp932)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    Maker maker(seed, shape);
    std::string chunk;
    std::uint64_t bytes = 0;
    if (encoding == Encoding::Utf8Marked)
        chunk = "\xEF\xBB\xBF";
    for (std::uint64_t i = 0; i < lines; ++i) {
        maker.AppendLine(chunk);
        if (chunk.size() >= (1 << 20) || i + 1 == lines) {
            if (encoding != Encoding::Cp932)
                chunk = (encoding == Encoding::Utf8Marked && bytes == 0 ? "\xEF\xBB\xBF" : "") +
                        Cp932ToUtf8(chunk.substr(encoding == Encoding::Utf8Marked && bytes == 0 ? 3 : 0));
            if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) {
                std::fclose(f);
                throw std::runtime_error("cannot write " + path);
            }
            bytes += chunk.size();
            chunk.clear();
        }
    }
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
    return bytes;
}

}  // namespace roster
