// Reading one large SZV-M file: the whole reader against the bare XML load and parse of the same
// file. Usage: szvmread_bench [persons (100000)] [rounds (5)] [folder for the file (temp)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "readers/szvm.h"
#include "text/xmlwork.h"

namespace {

using tarvello::szvm::TSZVMFile;
using tarvello::xmlwork::TXMLFile;

// A file as a large employer's accounting program writes it: UTF-8, prefixed names below the
// blocks, one "ЗЛ" per person with name, СНИЛС in the printed form and, for some, an ИНН.
void WriteFile(const std::filesystem::path& path, int persons) {
    // The lists hold 10, 7 and 5 entries and are indexed by i modulo those lengths, so a full name
    // comes back after 70 persons: persons 0 and 70 are both Иванов Иван Иванович. A changed
    // length needs the same change in the loop.
    static const char* const surnames[] = {"Иванов", "Петров",   "Сидоров", "Кузнецов", "Смирнов",
                                           "Попов",  "Васильев", "Соколов", "Михайлов", "Новиков"};
    static const char* const names[] = {"Иван",    "Пётр",   "Сергей", "Алексей",
                                        "Дмитрий", "Андрей", "Михаил"};
    static const char* const patronymics[] = {"Иванович", "Петрович", "Сергеевич", "Алексеевич",
                                              "Дмитриевич"};
    std::string out;
    // An estimate of about 420 bytes a person plus the fixed head and tail, to spare the string
    // repeated regrowth.
    out.reserve(static_cast<std::size_t>(persons) * 420 + 2000);
    // The text opens with the three bytes of the UTF-8 byte-order mark. The bare parse in main
    // erases exactly three, so the two must change together.
    out +=
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<ЭДПФР xmlns=\"http://пфр.рф/СЗВ-М/2016-04-15\" "
        "xmlns:УТ2=\"http://пфр.рф/УнифТипы/2014-01-01\">\r\n"
        "  <СЗВ-М>\r\n"
        "    <Страхователь>\r\n"
        "      <УТ2:РегНомер>087-654-321098</УТ2:РегНомер>\r\n"
        "      <УТ2:ИНН>7701234567</УТ2:ИНН>\r\n"
        "      <УТ2:КПП>770101001</УТ2:КПП>\r\n"
        "      <УТ2:НаименованиеКраткое>ООО &quot;Большой "
        "работодатель&quot;</УТ2:НаименованиеКраткое>\r\n"
        "    </Страхователь>\r\n"
        "    <ОтчетныйПериод>\r\n"
        "      <УТ2:Месяц>05</УТ2:Месяц>\r\n"
        "      <УТ2:КалендарныйГод>2016</УТ2:КалендарныйГод>\r\n"
        "    </ОтчетныйПериод>\r\n"
        "    <ТипФормы>1</ТипФормы>\r\n"
        "    <СписокЗЛ>\r\n";
    char snils[32];
    char inn[32];
    for (int i = 0; i < persons; ++i) {
        // Each person gets a different number, cut into groups by division. Person 1 has
        // 10000007919, which prints as 100-000-079 19; the last pair is simply the low digits of
        // n. The LL factor makes the product 64-bit.
        const long long n = 10000000000LL + i * 7919LL;
        std::snprintf(snils, sizeof snils, "%03lld-%03lld-%03lld %02lld", n / 100000000 % 1000,
                      n / 100000 % 1000, n / 100 % 1000, n % 100);
        out += "      <ЗЛ НомерПП=\"" + std::to_string(i + 1) + "\">\r\n";
        out += "        <ФИО>\r\n          <УТ2:Фамилия>";
        out += surnames[i % 10];
        out += "</УТ2:Фамилия>\r\n          <УТ2:Имя>";
        out += names[i % 7];
        out += "</УТ2:Имя>\r\n          <УТ2:Отчество>";
        out += patronymics[i % 5];
        out += "</УТ2:Отчество>\r\n        </ФИО>\r\n        <СНИЛС>";
        out += snils;
        out += "</СНИЛС>\r\n";
        // Every third person, from the first on, gets an ИНН, so the reader meets records with and
        // without one. Ten padded digits after 77 make 12: person 3 has 770000000003.
        if (i % 3 == 0) {
            std::snprintf(inn, sizeof inn, "77%010d", i);
            out += "        <ИНН>";
            out += inn;
            out += "</ИНН>\r\n";
        }
        out += "      </ЗЛ>\r\n";
    }
    out +=
        "    </СписокЗЛ>\r\n"
        "    <ДатаЗаполнения>10.06.2016</ДатаЗаполнения>\r\n"
        "  </СЗВ-М>\r\n"
        "  <СлужебнаяИнформация>\r\n"
        "    <GUID>0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0</GUID>\r\n"
        "    <ДатаВремя>2016-06-10T12:00:00</ДатаВремя>\r\n"
        "  </СлужебнаяИнформация>\r\n"
        "</ЭДПФР>\r\n";
    // Binary mode keeps the line ends as written; text mode on Windows would add a second carriage
    // return. The stream closes on return, so main opens a finished file.
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Keeps the shortest time, since interruptions and cold caches only lengthen a run. With rounds
// below 1 nothing would run and 1e300 would come back; main's lower bound of 1 prevents that.
template <typename Work>
double BestSeconds(int rounds, Work work) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int persons = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::filesystem::path folder =
        argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
    const std::filesystem::path path =
        folder / ("szvmread_bench_" + std::to_string(persons) + ".xml");
    WriteFile(path, persons);

    std::size_t read = 0;
    // The reader is built and destroyed inside the timed call, so each round starts empty and its
    // teardown counts too.
    const double reader = BestSeconds(rounds, [&] {
        TSZVMFile f;
        if (!f.LoadFromFile(path)) {
            std::fprintf(stderr, "the reader failed\n");
            std::exit(1);
        }
        read = f.Persons.size();
    });
    std::size_t children = 0;
    const double raw = BestSeconds(rounds, [&] {
        TXMLFile xml;
        if (!xml.LoadFromFile(path)) std::exit(1);
        // Erasing at the front moves the rest of the text down, and that move is part of the
        // measured time.
        xml.Text.erase(0, 3);  // the byte-order mark, which Parse does not take
        if (!xml.Parse()) {
            std::fprintf(stderr, "the bare parse failed\n");
            std::exit(1);
        }
        children = xml.Root->Children().size();
    });

    std::printf("file: %s, %lld bytes, %zu persons read, %zu root children\n",
                path.string().c_str(), static_cast<long long>(std::filesystem::file_size(path)),
                read, children);
    std::printf("TSZVMFile::LoadFromFile           best of %d: %8.1f ms\n", rounds, reader * 1000);
    std::printf("TXMLFile LoadFromFile + Parse     best of %d: %8.1f ms\n", rounds, raw * 1000);
    // The report above still asks for the file's size, so the removal comes after it.
    std::filesystem::remove(path);
    return 0;
}
