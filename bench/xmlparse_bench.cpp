// Speed of the XML reader on large generated reports.
//
//   xmlparse_bench generate FILE [MB]   writes an SZV-M-like report of about MB megabytes (UTF-8)
//   xmlparse_bench deep FILE [LEVELS]   writes a document nested LEVELS deep (distinct names)
//   xmlparse_bench parse FILE [RUNS]    times LoadFromFile + Parse, RUNS times
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/cp1251.h"
#include "text/xmlwork.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Generate uses the person number as three base-8 digits to pick from these lists, so each must
// keep eight entries, and a full name repeats after 512 persons. Person 83 takes surname 3, name 2
// and patronymic 1.
constexpr std::array<std::string_view, 8> Surnames = {
    "Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова", "Ёлкин", "Попов", "Васильева"};
constexpr std::array<std::string_view, 8> Names = {"Иван",   "Анна",  "Пётр",    "Мария",
                                                   "Сергей", "Ольга", "Дмитрий", "Елена"};
constexpr std::array<std::string_view, 8> Patronymics = {
    "Иванович", "Петровна", "Сергеевич", "Дмитриевна", "", "Олегович", "Андреевна", "Юрьевич"};

// Fills a string of zeros from the right and stops once value is 0, which leaves the padding:
// Digits(7919, 9) is 000007919. Digits that do not fit the width are lost from the high end.
std::string Digits(unsigned long long value, int width) {
    std::string s(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value != 0; --i, value /= 10)
        s[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    return s;
}

int Generate(const std::filesystem::path& path, double megabytes) {
    const auto target = static_cast<std::size_t>(megabytes * 1024 * 1024);
    std::ofstream out(path, std::ios::binary);
    // One buffer serves the head, the persons and the tail. It has no byte-order mark, as Parse
    // below hands over the text as loaded.
    std::string chunk =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<ЭДПФР xmlns=\"http://pfr.example/SZV-M/2016-04-15\" "
        "xmlns:УТ2=\"http://pfr.example/UT/2014-01-01\">\r\n"
        "  <СЗВ-М>\r\n"
        "    <Страхователь>\r\n"
        "      <РегНомер>087-101-012345</РегНомер>\r\n"
        "      <ИНН>7701234567</ИНН>\r\n"
        "      <КПП>770101001</КПП>\r\n"
        "      <НаименованиеКраткое>ООО &quot;Ромашка&quot;</НаименованиеКраткое>\r\n"
        "    </Страхователь>\r\n"
        "    <ОтчетныйПериод>\r\n"
        "      <Месяц>7</Месяц>\r\n"
        "      <Год>2016</Год>\r\n"
        "    </ОтчетныйПериод>\r\n"
        "    <ТипФормы>исхд</ТипФормы>\r\n"
        "    <СписокЗЛ>\r\n";
    std::size_t written = 0;
    unsigned long long person = 0;
    // Flushed bytes plus buffered bytes give the size so far. The test comes before a person is
    // added, so the file can pass the target by about one person and the closing tags. A target
    // smaller than the head gives an empty list, still properly closed.
    while (written + chunk.size() < target) {
        ++person;
        chunk += "      <ЗЛ НомерПП=\"" + std::to_string(person) + "\">\r\n        <ФИО>\r\n";
        chunk +=
            "          <УТ2:Фамилия>" + std::string(Surnames[person % 8]) + "</УТ2:Фамилия>\r\n";
        chunk += "          <УТ2:Имя>" + std::string(Names[(person / 8) % 8]) + "</УТ2:Имя>\r\n";
        chunk += "          <УТ2:Отчество>" + std::string(Patronymics[(person / 64) % 8]) +
                 "</УТ2:Отчество>\r\n        </ФИО>\r\n";
        // 7919 shares no factor with 1'000'000'000, so the nine digits repeat only after that many
        // persons. Person 1 gives 000007919, printed as 000-007-919 01; the last pair is the
        // person number modulo 100.
        const std::string snils = Digits(person * 7919 % 1'000'000'000ULL, 9);
        chunk += "        <СНИЛС>" + snils.substr(0, 3) + "-" + snils.substr(3, 3) + "-" +
                 snils.substr(6, 3) + " " + Digits(person % 100, 2) + "</СНИЛС>\r\n";
        chunk +=
            "        <ИНН>" + Digits(770000000000ULL + person, 12) + "</ИНН>\r\n      </ЗЛ>\r\n";
        // Flushing past 1 MiB keeps memory use flat however large the file is. The size must be
        // added to written before the clear, or the loop would lose count of it.
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    chunk += "    </СписокЗЛ>\r\n  </СЗВ-М>\r\n</ЭДПФР>\r\n";
    out << chunk;
    written += chunk.size();
    // Closing flushes what the stream still holds, so the test below also catches a failed last
    // write. An earlier failure, such as a file that did not open, stays set until then.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("generated %s: %.1f MB, %llu persons\n", path.c_str(),
                static_cast<double>(written) / (1024 * 1024), person);
    return 0;
}

// Opens the levels in rising order and closes them in falling order, so they nest: with 2 levels,
// e0 and e1 open, the text follows, then e1 and e0 close. The default million levels make about
// 17.9 MB.
int Deep(const std::filesystem::path& path, long levels) {
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (long i = 0; i < levels; ++i) text += "<e" + std::to_string(i) + ">";
    text += "deep";
    for (long i = levels - 1; i >= 0; --i) text += "</e" + std::to_string(i) + ">";
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) return 1;
    std::printf("generated %s: %.1f MB, %ld levels\n", path.c_str(),
                static_cast<double>(text.size()) / (1024 * 1024), levels);
    return 0;
}

int Parse(const std::filesystem::path& path, int runs) {
    for (int run = 1; run <= runs; ++run) {
        // Held by pointer so that the tree's destruction can be timed on its own. xml refers to
        // the same object and must not be used after owner.reset().
        auto owner = std::make_unique<tarvello::xmlwork::TXMLFile>();
        tarvello::xmlwork::TXMLFile& xml = *owner;
        const auto t0 = Clock::now();
        if (!xml.LoadFromFile(path)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const auto t1 = Clock::now();
        // The clock is read again before the result is used, so the walk below stays out of the
        // parse time. A failed parse prints FAILED with zero elements, and the runs go on.
        const bool parsed = xml.Parse();
        const auto t2 = Clock::now();
        // Counted without recursion: the deep document would overflow a recursive walk.
        std::size_t elements = 0;
        std::size_t depth = 0;
        if (parsed) {
            std::vector<std::pair<const tarvello::xmlwork::TXMLElement*, std::size_t>> todo{
                {xml.Root, 1}};
            while (!todo.empty()) {
                // Copied, not referenced: pop_back ends the life of the stored pair, and
                // emplace_back may move the whole vector.
                const auto [e, level] = todo.back();
                todo.pop_back();
                ++elements;
                depth = std::max(depth, level);
                for (const auto* child : e->Children()) todo.emplace_back(child, level + 1);
            }
        }
        const double mb = static_cast<double>(xml.Text.size()) / (1024 * 1024);
        const double total = Seconds(t0, t2);
        std::printf(
            "run %d: %s, %.1f MB, %zu elements, depth %zu; load %.3f s + parse %.3f s = %.3f s, "
            "%.0f MB/s\n",
            run, parsed ? "parsed" : "FAILED", mb, elements, depth, Seconds(t0, t1),
            Seconds(t1, t2), total, mb / total);
        if (run == runs) {
            // What the SZV-M reader adds before Parse: the UTF-8 text to windows-1251.
            const auto c0 = Clock::now();
            // Has to come before owner.reset(), as it reads xml.Text. Cyrillic letters shrink from
            // two bytes to one, so a generated report comes out smaller.
            const std::string converted = tarvello::cp1251::FromUtf8(xml.Text);
            const auto c1 = Clock::now();
            std::printf("UTF-8 to windows-1251 of the same text: %.3f s (%.0f MB/s), %zu bytes\n",
                        Seconds(c0, c1), mb / Seconds(c0, c1), converted.size());
        }
        const auto d0 = Clock::now();
        owner.reset();
        std::printf("  destroying the file and its tree: %.3f s\n", Seconds(d0, Clock::now()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s generate FILE [MB] | deep FILE [LEVELS] | parse FILE [RUNS]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path path = argv[2];
    // The number parsers give 0 for text that is not a number: generate then writes only head and
    // tail, and parse makes no run and returns 0.
    if (mode == "generate") return Generate(path, argc > 3 ? std::atof(argv[3]) : 100.0);
    if (mode == "deep") return Deep(path, argc > 3 ? std::atol(argv[3]) : 1'000'000);
    if (mode == "parse") return Parse(path, argc > 3 ? std::atoi(argv[3]) : 1);
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
