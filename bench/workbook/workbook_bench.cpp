// SPDX-License-Identifier: GPL-3.0-or-later
// Any workbook up to 10 MiB is to be taken or refused within 2 s and 64 MiB of peak memory. Each hostile kind is
// imported from a 10 MiB file as the application imports one; the largest notepad a device can hold shows what an
// accepted import costs. Counters: the slowest import (max_ms), the process's peak resident memory while importing
// (peak_MiB) and its rise over the memory before (rise_MiB); the label is the refusal as the user reads it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "hostile_workbooks.h"
#include "notepad/workbook/notepad_workbook.h"

namespace {

constexpr qsizetype workbookBytes = 10 << 20;

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in MiB ("VmHWM", "VmRSS").
double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0.0;
}

// Sets the peak resident memory back to what is resident now.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void importFile(benchmark::State& state, const std::function<QByteArray()>& make) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("workbook.xlsx"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(make()) < 0) state.SkipWithError("cannot write the file");
    }
    // What making the file took is given back before the import is measured.
    malloc_trim(0);
    const double before = statusMiB("VmRSS");
    resetPeakMemory();
    double slowest = 0.0;
    QString outcome;
    for (auto _ : state) {
        const auto start = Clock::now();
        try {
            outcome = QStringLiteral("accepted: %1 tables").arg(importWorkbook(path).size());
        } catch (const WorkbookError& refusal) {
            outcome = refusal.text();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds * 1000.0);
    }
    const double peak = statusMiB("VmHWM");
    state.counters["max_ms"] = slowest;
    state.counters["peak_MiB"] = peak;
    state.counters["rise_MiB"] = peak - before;
    state.counters["file_MiB"] = static_cast<double>(QFile(path).size()) / (1 << 20);
    state.SetLabel(outcome.toStdString());
}

// Records of the built-in template's four fields, as many as one notepad holds.
QByteArray largestNotepad() {
    Notepad notepad;
    NotepadTable table;
    table.name = QStringLiteral("Сайты");
    for (int record = 0; record < 370; ++record)
        table.records.append(NotepadRecord{
            {NotepadRecordField(QStringLiteral("Название"), QStringLiteral("Сайт %1").arg(record),
                                NotepadColumnType::TypeText),
             NotepadRecordField(QStringLiteral("Комментарий"), QStringLiteral("рабочий"), NotepadColumnType::TypeText),
             NotepadRecordField(QStringLiteral("Ссылка"), QStringLiteral("https://site%1.example").arg(record),
                                NotepadColumnType::TypeURL),
             NotepadRecordField(QStringLiteral("Скрытая информация"), QStringLiteral("p4ss-%1").arg(record),
                                NotepadColumnType::TypeSecret)}});
    notepad.tables.append(table);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("largest.xlsx"));
    exportWorkbook(notepad, path);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

int main(int argc, char** argv) {
    for (const HostileWorkbook& kind : hostileWorkbooks()) {
        benchmark::RegisterBenchmark(kind.name, importFile, [&kind] { return kind.make(workbookBytes); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("the largest notepad", importFile, largestNotepad)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
