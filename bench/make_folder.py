#!/usr/bin/env python3
"""Writes a realistic folder of SZV-M, RSV-1 section 6 and РСВ reports, for benchmarks and tests.

Each insurer employs about PERSONS people a month: some leave and others are hired every month,
a few change their surname or get an ИНН. Every month has one initial SZV-M file; chosen months
also get a supplementary file (people the initial file forgot) or a cancelling file (people the
initial file listed by mistake, a few of them written slightly differently). Each quarter gets an
initial RSV-1 file of the quarter's people with their periods of service (a few people missing or
with a month too few), and chosen quarters a corrective file that puts them right. Asked for,
each quarter instead (or as well) gets a calculation of contributions (РСВ, from 2017) listing the
quarter's people with the payments of each month (a few people missing, a few with an unpaid
month written as a row of zero sums).

Asked for (--psv, a year from 2023), the months are reported as the tax service's monthly ПСВ
(each person with the sum paid in the month; none for the last month of a quarter, which the
quarter's calculation stands for) and each quarter gets a calculation in the 2023 shape (months
1..3 of the quarter, persons without attributes); a few persons are missing from one side or have
a different sum.

Files are written as accounting programs write them: indented with CR LF line ends, indented with
LF, all on one line, or dense: one person a line, LF line ends, no indentation (--layout; "mixed"
gives each insurer in turn one of the first three).

The output depends only on the arguments: the same seed gives the same bytes.

    bench/make_folder.py --persons 100000 --months 12 OUTPUT_FOLDER
"""

import argparse
import calendar
import os
import random
import re
import sys

SURNAMES = [
    ("Иванов", "Иванова"), ("Петров", "Петрова"), ("Сидоров", "Сидорова"),
    ("Кузнецов", "Кузнецова"), ("Смирнов", "Смирнова"), ("Попов", "Попова"),
    ("Васильев", "Васильева"), ("Соколов", "Соколова"), ("Михайлов", "Михайлова"),
    ("Новиков", "Новикова"), ("Фёдоров", "Фёдорова"), ("Морозов", "Морозова"),
    ("Волков", "Волкова"), ("Алексеев", "Алексеева"), ("Лебедев", "Лебедева"),
    ("Семёнов", "Семёнова"), ("Егоров", "Егорова"), ("Павлов", "Павлова"),
    ("Козлов", "Козлова"), ("Степанов", "Степанова"), ("Николаев", "Николаева"),
    ("Орлов", "Орлова"), ("Андреев", "Андреева"), ("Макаров", "Макарова"),
    ("Никитин", "Никитина"), ("Захаров", "Захарова"), ("Зайцев", "Зайцева"),
    ("Соловьёв", "Соловьёва"), ("Борисов", "Борисова"), ("Яковлев", "Яковлева"),
    ("Григорьев", "Григорьева"), ("Романов", "Романова"), ("Воробьёв", "Воробьёва"),
    ("Сергеев", "Сергеева"), ("Кузьмин", "Кузьмина"), ("Фролов", "Фролова"),
    ("Александров", "Александрова"), ("Дмитриев", "Дмитриева"), ("Королёв", "Королёва"),
    ("Гусев", "Гусева"), ("Киселёв", "Киселёва"), ("Ильин", "Ильина"),
    ("Максимов", "Максимова"), ("Поляков", "Полякова"), ("Сорокин", "Сорокина"),
    ("Виноградов", "Виноградова"), ("Ковалёв", "Ковалёва"), ("Белов", "Белова"),
    ("Медведев", "Медведева"), ("Антонов", "Антонова"), ("Тарасов", "Тарасова"),
    ("Жуков", "Жукова"), ("Баранов", "Баранова"), ("Филиппов", "Филиппова"),
    ("Комаров", "Комарова"), ("Давыдов", "Давыдова"), ("Беляев", "Беляева"),
    ("Герасимов", "Герасимова"), ("Богданов", "Богданова"), ("Осипов", "Осипова"),
    ("Сидоренко", "Сидоренко"), ("Шевченко", "Шевченко"), ("Ким", "Ким"),
    ("Римский-Корсаков", "Римская-Корсакова"),
]
MALE_NAMES = [
    "Александр", "Алексей", "Андрей", "Антон", "Артём", "Борис", "Вадим", "Валерий",
    "Василий", "Виктор", "Владимир", "Вячеслав", "Геннадий", "Георгий", "Григорий", "Денис",
    "Дмитрий", "Евгений", "Егор", "Иван", "Игорь", "Илья", "Кирилл", "Константин", "Леонид",
    "Максим", "Михаил", "Никита", "Николай", "Олег", "Павел", "Пётр", "Роман", "Руслан",
    "Сергей", "Станислав", "Степан", "Тимур", "Фёдор", "Юрий",
]
FEMALE_NAMES = [
    "Александра", "Алина", "Алла", "Анастасия", "Анна", "Валентина", "Валерия", "Вера",
    "Виктория", "Галина", "Дарья", "Екатерина", "Елена", "Елизавета", "Жанна", "Зоя",
    "Инна", "Ирина", "Карина", "Ксения", "Лариса", "Любовь", "Людмила", "Маргарита",
    "Марина", "Мария", "Надежда", "Наталья", "Нина", "Оксана", "Ольга", "Полина", "Светлана",
    "София", "Тамара", "Татьяна", "Ульяна", "Юлия", "Яна",
]
# Father's name -> (patronymic of a son, of a daughter).
PATRONYMICS = [
    ("Александрович", "Александровна"), ("Алексеевич", "Алексеевна"),
    ("Андреевич", "Андреевна"), ("Борисович", "Борисовна"), ("Викторович", "Викторовна"),
    ("Владимирович", "Владимировна"), ("Геннадьевич", "Геннадьевна"),
    ("Григорьевич", "Григорьевна"), ("Дмитриевич", "Дмитриевна"),
    ("Евгеньевич", "Евгеньевна"), ("Иванович", "Ивановна"), ("Игоревич", "Игоревна"),
    ("Ильич", "Ильинична"), ("Константинович", "Константиновна"),
    ("Михайлович", "Михайловна"), ("Николаевич", "Николаевна"), ("Олегович", "Олеговна"),
    ("Павлович", "Павловна"), ("Петрович", "Петровна"), ("Романович", "Романовна"),
    ("Сергеевич", "Сергеевна"), ("Фёдорович", "Фёдоровна"), ("Юрьевич", "Юрьевна"),
    ("Кузьмич", "Кузьминична"),
]
ORGANISATIONS = [
    "ООО &quot;Ромашка&quot;", "АО &quot;Северный машиностроительный завод&quot;",
    "ПАО &quot;Волжская энергетическая компания&quot;", "ООО &quot;Торговый дом «Урал»&quot;",
    "ГБУЗ &quot;Городская клиническая больница № 7&quot;", "ООО &quot;Логистика-Восток&quot;",
    "АО &quot;Сибирские сети&quot;", "ООО &quot;Хлебозавод № 3&quot;",
]

SZVM_NS = 'xmlns="http://пфр.рф/СЗВ-М/2016-04-15" xmlns:УТ2="http://пфр.рф/УнифТипы/2014-01-01"'


def snils_control(nine):
    """The control number of a СНИЛС from its nine digits."""
    total = sum(int(d) * (9 - i) for i, d in enumerate(nine))
    if total < 100:
        return total
    if total in (100, 101):
        return 0
    rest = total % 101
    return 0 if rest == 100 else rest


def printed_snils(digits):
    return f"{digits[0:3]}-{digits[3:6]}-{digits[6:9]} {digits[9:11]}"


class Person:
    __slots__ = ("snils", "surname", "first", "patronymic", "inn", "female")

    def __init__(self, snils, surname, first, patronymic, inn, female):
        self.snils = snils
        self.surname = surname
        self.first = first
        self.patronymic = patronymic
        self.inn = inn
        self.female = female

    def copy(self):
        return Person(self.snils, self.surname, self.first, self.patronymic, self.inn,
                      self.female)


class Insurer:
    def __init__(self, rng, number, args):
        self.rng = rng
        self.number = number
        self.inn = "77%08d" % rng.randrange(10 ** 8)
        self.kpp = self.inn[:4] + "01001"
        self.reg = "087-%03d-%06d" % (rng.randrange(100, 1000), number + 1)
        self.name = ORGANISATIONS[number % len(ORGANISATIONS)]
        # Accounting programs differ: some write the СНИЛС in its printed form.
        self.printed_snils = number % 2 == 1
        self.used_snils = set()
        self.args = args

    def new_person(self):
        rng = self.rng
        while True:
            nine = "%09d" % rng.randrange(1002000, 999999999)
            if nine not in self.used_snils:
                break
        self.used_snils.add(nine)
        digits = nine + "%02d" % snils_control(nine)
        female = rng.random() < 0.5
        surname = rng.choice(SURNAMES)[1 if female else 0]
        first = rng.choice(FEMALE_NAMES if female else MALE_NAMES)
        patronymic = rng.choice(PATRONYMICS)[1 if female else 0]
        inn = "77%010d" % rng.randrange(10 ** 10) if rng.random() < 0.6 else ""
        return Person(digits, surname, first, patronymic, inn, female)


def month_list(year, first_month, count):
    result = []
    y, m = year, first_month
    for _ in range(count):
        result.append((y, m))
        m += 1
        if m == 13:
            y, m = y + 1, 1
    return result


def next_month(year, month):
    return (year + 1, 1) if month == 12 else (year, month + 1)


def pick_months(rng, months, count, skip_first):
    candidates = list(range(1 if skip_first else 0, len(months)))
    count = min(count, len(candidates))
    return set(rng.sample(candidates, count))


def szvm_xml(ins, year, month, form_type, fill_date, guid, rows):
    out = ['\ufeff<?xml version="1.0" encoding="UTF-8"?>\r\n' if ins.number % 3 == 0 else
           '<?xml version="1.0" encoding="UTF-8"?>\r\n',
           f"<ЭДПФР {SZVM_NS}>\r\n  <СЗВ-М>\r\n    <Страхователь>\r\n"
           f"      <РегНомер>{ins.reg}</РегНомер>\r\n      <ИНН>{ins.inn}</ИНН>\r\n"
           f"      <КПП>{ins.kpp}</КПП>\r\n"
           f"      <НаименованиеКраткое>{ins.name}</НаименованиеКраткое>\r\n"
           f"    </Страхователь>\r\n    <ОтчетныйПериод>\r\n      <Месяц>{month:02d}</Месяц>\r\n"
           f"      <КалендарныйГод>{year}</КалендарныйГод>\r\n    </ОтчетныйПериод>\r\n"
           f"    <ТипФормы>{form_type}</ТипФормы>\r\n    <СписокЗЛ>\r\n"]
    printed = ins.printed_snils
    for number, p in enumerate(rows, 1):
        snils = printed_snils(p.snils) if printed else p.snils
        inn = f"        <ИНН>{p.inn}</ИНН>\r\n" if p.inn else ""
        out.append(
            f'      <ЗЛ НомерПП="{number}">\r\n        <ФИО>\r\n'
            f"          <УТ2:Фамилия>{p.surname}</УТ2:Фамилия>\r\n"
            f"          <УТ2:Имя>{p.first}</УТ2:Имя>\r\n"
            f"          <УТ2:Отчество>{p.patronymic}</УТ2:Отчество>\r\n"
            f"        </ФИО>\r\n        <СНИЛС>{snils}</СНИЛС>\r\n{inn}      </ЗЛ>\r\n")
    out.append(f"    </СписокЗЛ>\r\n    <ДатаЗаполнения>{fill_date}</ДатаЗаполнения>\r\n"
               f"  </СЗВ-М>\r\n  <СлужебнаяИнформация>\r\n    <GUID>{guid}</GUID>\r\n"
               f"    <ДатаВремя>{fill_date}T10:15:00</ДатаВремя>\r\n"
               f"  </СлужебнаяИнформация>\r\n</ЭДПФР>\r\n")
    return "".join(out).encode("utf-8")


def rsv_xml(ins, file_name, info_type, code, year, corr, compile_date, entries):
    corr_block = ""
    if corr is not None:
        corr_block = (f"      <КорректируемыйОтчетныйПериод>\r\n"
                      f"        <Квартал>{corr[0]}</Квартал>\r\n        <Год>{corr[1]}</Год>\r\n"
                      f"      </КорректируемыйОтчетныйПериод>\r\n")
    out = ['<?xml version="1.0" encoding="windows-1251"?>\r\n<ФайлПФР>\r\n',
           f"  <ИмяФайла>{file_name}</ИмяФайла>\r\n  <ЗаголовокФайла>\r\n"
           f"    <ВерсияФормата>07.00</ВерсияФормата>\r\n    <ТипФайла>ВНЕШНИЙ</ТипФайла>\r\n"
           f"  </ЗаголовокФайла>\r\n"
           f'  <ПачкаВходящихДокументов Окружение="В составе файла" Стадия="До обработки">\r\n'
           f"    <СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6>\r\n      <НомерПачки>\r\n"
           f"        <Основной>{ins.number + 1:05d}</Основной>\r\n      </НомерПачки>\r\n"
           f"      <СоставительПачки>\r\n        <НалоговыйНомер>\r\n"
           f"          <ИНН>{ins.inn}</ИНН>\r\n          <КПП>{ins.kpp}</КПП>\r\n"
           f"        </НалоговыйНомер>\r\n"
           f"        <НаименованиеКраткое>{ins.name}</НаименованиеКраткое>\r\n"
           f"        <РегистрационныйНомер>{ins.reg}</РегистрационныйНомер>\r\n"
           f"      </СоставительПачки>\r\n      <ТипСведений>{info_type}</ТипСведений>\r\n"
           f"      <ОтчетныйПериод>\r\n        <Квартал>{code}</Квартал>\r\n"
           f"        <Год>{year}</Год>\r\n      </ОтчетныйПериод>\r\n{corr_block}"
           f"      <ДатаСоставления>{compile_date}</ДатаСоставления>\r\n"
           f"    </СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6>\r\n"]
    for number, (p, stages, pay) in enumerate(entries, 1):
        parts = [f"    <СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n"
                 f"      <НомерВпачке>{number}</НомерВпачке>\r\n"
                 f"      <СтраховойНомер>{printed_snils(p.snils)}</СтраховойНомер>\r\n"
                 f"      <ФИО>\r\n        <Фамилия>{p.surname}</Фамилия>\r\n"
                 f"        <Имя>{p.first}</Имя>\r\n        <Отчество>{p.patronymic}</Отчество>\r\n"
                 f"      </ФИО>\r\n      <ТипСведений>{info_type}</ТипСведений>\r\n"
                 f"      <СуммаВыплатИначисленныхСтраховыхВзносов>\r\n"
                 f"        <СтрокаВыплатИвзносов>\r\n          <ТипСтроки>ИТОГО</ТипСтроки>\r\n"
                 f"          <СуммаВыплатВсего>{pay:.2f}</СуммаВыплатВсего>\r\n"
                 f"          <НачисленоНаСтраховую>{pay * 0.22:.2f}</НачисленоНаСтраховую>\r\n"
                 f"        </СтрокаВыплатИвзносов>\r\n"
                 f"      </СуммаВыплатИначисленныхСтраховыхВзносов>\r\n"]
        for row, (start, end) in enumerate(stages, 1):
            parts.append(f"      <СтажевыйПериод>\r\n        <НомерСтроки>{row}</НомерСтроки>\r\n"
                         f"        <ДатаНачалаПериода>{start}</ДатаНачалаПериода>\r\n"
                         f"        <ДатаКонцаПериода>{end}</ДатаКонцаПериода>\r\n"
                         f"      </СтажевыйПериод>\r\n")
        parts.append(f"      <ДатаЗаполнения>{compile_date}</ДатаЗаполнения>\r\n"
                     f"    </СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n")
        out.append("".join(parts))
    out.append("  </ПачкаВходящихДокументов>\r\n</ФайлПФР>\r\n")
    return "".join(out).encode("cp1251")


def raschsv_xml(ins, file_id, quarter, year, doc_date, entries, headcount, shape2023=False):
    """A primary calculation of contributions in the shape of version 5.01, or of 5.08."""
    period = {1: 21, 2: 31, 3: 33, 4: 34}[quarter]
    counts = "".join(f' Кол{i + 1}Посл3М="{c}"' for i, c in enumerate(headcount))
    block = "РасчСВ_ОПСОМС" if shape2023 else "РасчСВ_ОПС"
    out = ['<?xml version="1.0" encoding="windows-1251"?>\r\n',
           f'<Файл ИдФайл="{file_id}" ВерсПрог="make_folder" '
           f'ВерсФорм="{"5.08" if shape2023 else "5.01"}">\r\n',
           f'  <Документ КНД="1151111" ДатаДок="{doc_date}" НомКорр="0" Период="{period}" '
           f'ОтчетГод="{year}" КодНО="7701" ПоМесту="214">\r\n',
           f'    <СвНП>\r\n      <НПЮЛ НаимОрг="{ins.name}" ИННЮЛ="{ins.inn}" КПП="{ins.kpp}"/>\r\n'
           f'    </СвНП>\r\n    <РасчетСВ>\r\n      <ОбязПлатСВ ОКТМО="45000000">\r\n'
           f'        <РасчСВ_ОПС_ОМС ТарифПлат="01">\r\n          <{block}>\r\n'
           f'            <КолСтрахЛицВс КолВсегоПер="{max(headcount)}"{counts}/>\r\n'
           f'          </{block}>\r\n        </РасчСВ_ОПС_ОМС>\r\n      </ОбязПлатСВ>\r\n']
    for number, (p, pays) in enumerate(entries, 1):
        head = ("      <ПерсСвСтрахЛиц>\r\n" if shape2023 else
                f'      <ПерсСвСтрахЛиц НомКорр="0" Период="{period}" ОтчетГод="{year}" '
                f'Номер="{number}" Дата="{doc_date}">\r\n')
        parts = [head,
                 f'        <ДанФЛПолуч{f" ИННФЛ={chr(34)}{p.inn}{chr(34)}" if p.inn else ""} '
                 f'СНИЛС="{printed_snils(p.snils)}">\r\n'
                 f'          <ФИО Фамилия="{p.surname}" Имя="{p.first}" '
                 f'Отчество="{p.patronymic}"/>\r\n        </ДанФЛПолуч>\r\n'
                 f'        <СвВыплСВОПС>\r\n          <СвВыпл>\r\n']
        for month, pay in pays:
            written = f"{(month - 1) % 3 + 1}" if shape2023 else f"{month:02d}"
            parts.append(f'            <СвВыплМК Месяц="{written}" КодКатЛиц="НР" '
                         f'СумВыпл="{pay:.2f}" ВыплОПС="{pay:.2f}" '
                         f'НачислСВ="{pay * 0.22:.2f}"/>\r\n')
        parts.append("          </СвВыпл>\r\n        </СвВыплСВОПС>\r\n"
                     "      </ПерсСвСтрахЛиц>\r\n")
        out.append("".join(parts))
    out.append("    </РасчетСВ>\r\n  </Документ>\r\n</Файл>\r\n")
    return "".join(out).encode("cp1251")


def psv_xml(ins, file_id, year, month, doc_date, entries):
    """A primary monthly ПСВ (version 5.01): each person with the sum paid in the month."""
    out = ['<?xml version="1.0" encoding="windows-1251"?>\r\n',
           f'<Файл ИдФайл="{file_id}" ВерсПрог="make_folder" ВерсФорм="5.01">\r\n',
           f'  <Документ КНД="1151162" ДатаДок="{doc_date}" НомКорр="0" Период="{month:02d}" '
           f'ОтчетГод="{year}" КодНО="7701" ПоМесту="214">\r\n',
           f'    <СвНП>\r\n      <НПЮЛ НаимОрг="{ins.name}" ИННЮЛ="{ins.inn}" КПП="{ins.kpp}"/>\r\n'
           f'    </СвНП>\r\n']
    for p, pay in entries:
        inn = f' ИННФЛ="{p.inn}"' if p.inn else ""
        out.append(f'    <ПерсСвФЛ{inn} СНИЛС="{printed_snils(p.snils)}" СумВыпл="{pay:.2f}">\r\n'
                   f'      <ФИО Фамилия="{p.surname}" Имя="{p.first}" '
                   f'Отчество="{p.patronymic}"/>\r\n    </ПерсСвФЛ>\r\n')
    out.append("  </Документ>\r\n</Файл>\r\n")
    return "".join(out).encode("cp1251")


def stages_of(year, months):
    """Runs of consecutive months as (first day, last day) pairs, dd.mm.yyyy."""
    runs = []
    for m in sorted(months):
        if runs and runs[-1][1] == m - 1:
            runs[-1][1] = m
        else:
            runs.append([m, m])
    return [(f"01.{a:02d}.{year}", f"{calendar.monthrange(year, b)[1]:02d}.{b:02d}.{year}")
            for a, b in runs]


LAYOUTS = ("crlf", "lf", "one-line", "dense")
MIXED = LAYOUTS[:3]
# The end of one person's record in each kind of report: a dense file breaks the line there.
PERSON_ENDS = re.compile("(</ЗЛ>|</СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>|</ПерсСвСтрахЛиц>|"
                         "</ПерсСвФЛ>)".encode("cp1251"))
PERSON_ENDS_UTF8 = re.compile("(</ЗЛ>)".encode("utf-8"))


def layout_of(ins, args):
    return MIXED[ins.number % len(MIXED)] if args.layout == "mixed" else args.layout


def laid_out(data, layout):
    """The file as written (indented, CR LF) in the given layout."""
    if layout == "lf":
        return data.replace(b"\r\n", b"\n")
    if layout == "one-line":
        return re.sub(rb"\r\n *", b"", data)
    if layout == "dense":
        # The declaration on a line of its own, then one person a line.
        head, _, body = data.partition(b"\r\n")
        body = re.sub(rb"\r\n *", b"", body)
        ends = PERSON_ENDS_UTF8 if b"UTF-8" in head else PERSON_ENDS
        return head + b"\n" + ends.sub(rb"\1\n", body) + b"\n"
    return data


def write(folder, name, data, stats):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    stats[0] += 1
    stats[1] += len(data)


def make_insurer(rng, ins, args, folder, stats):
    months = month_list(args.year, args.first_month, args.months)
    layout = layout_of(ins, args)
    n = args.persons
    turnover = max(1, round(n * args.turnover)) if n >= 20 else 1
    staff = [ins.new_person() for _ in range(n)]
    supp_months = pick_months(rng, months, args.supplementary, False)
    canc_months = pick_months(rng, months, args.cancelling, False)
    dismissed_before = []
    per_month = []  # (year, month, people employed that month)
    pays = {}  # (snils, month) -> sum paid, with --psv
    seq = 0

    def guid():
        return "%08x-%04x-4%03x-8%03x-%012x" % (
            rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(12),
            rng.getrandbits(12), rng.getrandbits(48))

    for index, (year, month) in enumerate(months):
        if index > 0:
            # People leave, others are hired at the end of the list; a few change their data.
            leaving = set(rng.sample(range(len(staff)), min(turnover, len(staff) - 1)))
            dismissed_before = [p for i, p in enumerate(staff) if i in leaving]
            staff = [p for i, p in enumerate(staff) if i not in leaving]
            staff.extend(ins.new_person() for _ in range(turnover))
            for _ in range(max(1, round(n * args.changes))):
                i = rng.randrange(len(staff))
                p = staff[i].copy()
                if p.female and rng.random() < 0.6:
                    p.surname = rng.choice(SURNAMES)[1]
                else:
                    p.inn = "77%010d" % rng.randrange(10 ** 10)
                staff[i] = p
        per_month.append((year, month, list(staff)))

        ny, nm = next_month(year, month)
        rows = list(staff)
        late = []
        if index in supp_months:
            count = max(1, round(n * 0.005))
            chosen = set(rng.sample(range(len(rows)), min(count, len(rows) - 1)))
            late = [p for i, p in enumerate(rows) if i in chosen]
            rows = [p for i, p in enumerate(rows) if i not in chosen]
        wrong = []
        if index in canc_months:
            count = max(2, round(n * 0.003))
            wrong = dismissed_before[:count]
            wrong += [ins.new_person() for _ in range(count - len(wrong))]
            for p in wrong:
                rows.insert(rng.randrange(len(rows) + 1), p)

        if ins.number == args.insurers - 1 and index < args.duplicates and len(rows) >= 6:
            # A person listed three times (with different ИНН) and three people sharing one ИНН.
            twice = [rows[1].copy(), rows[1].copy()]
            twice[0].inn = "77%010d" % rng.randrange(10 ** 10)
            twice[1].inn = ""
            rows.insert(len(rows) // 2, twice[0])
            rows.append(twice[1])
            shared = "77%010d" % rng.randrange(10 ** 10)
            for i in (2, len(rows) // 3, len(rows) - 3):
                rows[i] = rows[i].copy()
                rows[i].inn = shared

        if args.psv:
            # The month's payments, also what the quarter's calculation will say of them.
            for p in staff:
                pay = 30000 + rng.randrange(0, 9000000) / 100
                if rng.random() < args.rsv_errors:
                    pay = 0.0  # unpaid leave
                pays[(p.snils, month)] = pay
            if month % 3 == 0:
                continue  # the quarter's calculation stands for its last month
            entries = []
            for p in staff:
                roll = rng.random()
                if roll < args.rsv_errors:
                    continue  # forgotten in the ПСВ
                pay = pays[(p.snils, month)]
                if roll < 2 * args.rsv_errors:
                    pay += 1000.0  # a bonus the ПСВ knows and the calculation does not
                entries.append((p, pay))
            file_id = (f"NO_PERSSVFL_7701_7701_{ins.inn}{ins.kpp}_{ny}{nm:02d}20_"
                       f"{rng.getrandbits(32):08x}-0000-4000-8000-{rng.getrandbits(48):012x}")
            write(folder, file_id + ".xml",
                  laid_out(psv_xml(ins, file_id, year, month, f"20.{nm:02d}.{ny}", entries),
                           layout), stats)
            continue
        seq += 1
        fill = f"{ny}-{nm:02d}-05"
        g = guid()
        write(folder, f"ПФР_{ins.reg}_{seq:06d}_СЗВ-М_{ny}{nm:02d}05_{g}.xml",
              laid_out(szvm_xml(ins, year, month, 1, fill, g, rows), layout), stats)
        if late:
            seq += 1
            fill = f"{ny}-{nm:02d}-12"
            g = guid()
            write(folder, f"ПФР_{ins.reg}_{seq:06d}_СЗВ-М_{ny}{nm:02d}12_{g}.xml",
                  laid_out(szvm_xml(ins, year, month, 2, fill, g, late), layout), stats)
        if wrong:
            # The withdrawing rows; two of them written a little differently from the listing.
            cancel = [p.copy() for p in wrong]
            cancel[0].patronymic = cancel[0].patronymic[:-1]
            cancel[1].inn = "" if cancel[1].inn else "77%010d" % rng.randrange(10 ** 10)
            seq += 1
            fill = f"{ny}-{nm:02d}-14"
            g = guid()
            write(folder, f"ПФР_{ins.reg}_{seq:06d}_СЗВ-М_{ny}{nm:02d}14_{g}.xml",
                  laid_out(szvm_xml(ins, year, month, 3, fill, g, cancel), layout), stats)

    # RSV-1: the quarters touched by the months, in order.
    quarters = []
    for year, month, people in per_month:
        key = (year, (month - 1) // 3 + 1)
        if not quarters or quarters[-1][0] != key:
            quarters.append((key, []))
        quarters[-1][1].append((month, people))
    dck = 0
    for qi, ((year, quarter), months_in) in enumerate(quarters[:args.rsv_initial]):
        served = {}  # snils -> (person as last listed, months served)
        for month, people in months_in:
            for p in people:
                entry = served.get(p.snils)
                if entry is None:
                    served[p.snils] = (p, {month})
                else:
                    served[p.snils] = (p, entry[1] | {month})
        entries = []
        fixes = []
        for p, ms in served.values():
            pay = 30000 + rng.randrange(0, 9000000) / 100
            roll = rng.random()
            if roll < args.rsv_errors:
                fixes.append((p, stages_of(year, ms), pay))  # forgotten
                continue
            if roll < 2 * args.rsv_errors and len(ms) > 1:
                fixes.append((p, stages_of(year, ms), pay))
                ms = set(sorted(ms)[1:])  # a month too few
            entries.append((p, stages_of(year, ms), pay))
        code = quarter * 3
        dck += 1
        name = f"PFR-700-Y-{year}-ORG-{ins.reg}-DCK-{dck:05d}-DPT-000000-DCK-00000.xml"
        ny, nm = next_month(year, code)
        write(folder, name,
              laid_out(rsv_xml(ins, name, "ИСХОДНАЯ", code, year, None, f"14.{nm:02d}.{ny}",
                               entries), layout), stats)
        if qi < args.rsv_corrective:
            if not fixes:
                fixes = [entries[0]]
            later_year, later_code = (year, code + 3) if code < 12 else (year + 1, 3)
            dck += 1
            name = f"PFR-700-Y-{later_year}-ORG-{ins.reg}-DCK-{dck:05d}-DPT-000000-DCK-00000.xml"
            cy, cm = next_month(later_year, later_code)
            write(folder, name,
                  laid_out(rsv_xml(ins, name, "КОРРЕКТИРУЮЩАЯ", later_code, later_year,
                                   (code, year), f"10.{cm:02d}.{cy}", fixes), layout), stats)

    # Calculations of contributions: the people of each month paid, a few missing or unpaid.
    for (year, quarter), months_in in quarters[:args.rsv2017]:
        paid = {}  # snils -> (person as last listed, [(month, pay)])
        headcount = [0, 0, 0]
        for month, people in months_in:
            headcount[(month - 1) % 3] = len(people)
            for p in people:
                pay = pays.get((p.snils, month))
                if pay is None:
                    pay = 30000 + rng.randrange(0, 9000000) / 100
                    if rng.random() < args.rsv_errors:
                        pay = 0.0  # unpaid leave: a row of zero sums
                entry = paid.setdefault(p.snils, (p, []))
                paid[p.snils] = (p, entry[1] + [(month, pay)])
        entries = [e for e in paid.values() if rng.random() >= args.rsv_errors]
        last = quarter * 3
        ny, nm = next_month(year, last)
        doc = f"28.{nm:02d}.{ny}"
        file_id = (f"NO_RASCHSV_7701_7701_{ins.inn}{ins.kpp}_{ny}{nm:02d}28_"
                   f"{rng.getrandbits(32):08x}-0000-4000-8000-{rng.getrandbits(48):012x}")
        write(folder, file_id + ".xml",
              laid_out(raschsv_xml(ins, file_id, quarter, year, doc, entries, headcount,
                                   shape2023=args.psv), layout), stats)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="output folder (created; existing reports are replaced)")
    parser.add_argument("--persons", type=int, default=1000, help="persons per insurer and month")
    parser.add_argument("--months", type=int, default=12, help="reporting months")
    parser.add_argument("--insurers", type=int, default=1)
    parser.add_argument("--year", type=int, default=2016)
    parser.add_argument("--first-month", type=int, default=1)
    parser.add_argument("--supplementary", type=int, default=0,
                        help="supplementary SZV-M files per insurer")
    parser.add_argument("--cancelling", type=int, default=0,
                        help="cancelling SZV-M files per insurer")
    parser.add_argument("--duplicates", type=int, default=0,
                        help="initial files of the last insurer, from the first month, that "
                             "repeat a СНИЛС and an ИНН")
    parser.add_argument("--rsv-initial", type=int, default=4,
                        help="initial RSV-1 files per insurer (one per quarter, from the first)")
    parser.add_argument("--rsv-corrective", type=int, default=0,
                        help="corrective RSV-1 files per insurer (for the first quarters)")
    parser.add_argument("--rsv2017", type=int, default=0,
                        help="primary calculations of contributions (РСВ) per insurer, one per "
                             "quarter from the first")
    parser.add_argument("--psv", action="store_true",
                        help="months as monthly ПСВ files (none for a quarter's last month) and "
                             "calculations in the 2023 shape (give --year 2023 or later and "
                             "--rsv-initial 0 --rsv2017 4)")
    parser.add_argument("--rsv-errors", type=float, default=0.001,
                        help="share of persons missing from RSV-1 (and again with a month short)")
    parser.add_argument("--turnover", type=float, default=0.015, help="monthly share hired/left")
    parser.add_argument("--changes", type=float, default=0.002,
                        help="monthly share changing surname or ИНН")
    parser.add_argument("--layout", choices=LAYOUTS + ("mixed",), default="crlf",
                        help="indented with CR LF or LF line ends, all on one line, dense (one "
                             "person a line), or each insurer in turn one of the first three")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.persons < 3 or args.months < 1 or args.insurers < 1:
        parser.error("need at least 3 persons, 1 month and 1 insurer")

    os.makedirs(args.folder, exist_ok=True)
    for name in os.listdir(args.folder):
        if name.endswith(".xml") and name.startswith(("ПФР_", "PFR-700-Y-", "NO_RASCHSV_",
                                                       "NO_PERSSVFL_")):
            os.remove(os.path.join(args.folder, name))
    rng = random.Random(args.seed)
    stats = [0, 0]
    for number in range(args.insurers):
        make_insurer(rng, Insurer(rng, number, args), args, args.folder, stats)
    print(f"{args.folder}: {stats[0]} files, {stats[1]} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
