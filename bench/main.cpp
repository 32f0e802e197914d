// reelix-bench [name...]: measures every figure (or the ones named) beside its baseline and prints
// "name: measured (goal)" with both absolute figures; the status is 1 when a goal is missed or a figure could not be
// measured.
#include "figures.h"
#include "platform/runtime/session_bus.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    platform::neverLaunchASessionBus(); // before any thread starts
    QCoreApplication application(argc, argv);
    const QStringList wanted = application.arguments().mid(1);
    bool allMet = true;
    int run = 0;
    for (const auto& figure : bench::allFigures()) {
        if (!wanted.isEmpty() && !wanted.contains(figure.name)) {
            continue;
        }
        ++run;
        const bench::Measurement m = figure.measure();
        const QString goal = QStringLiteral("≤ %1×").arg(figure.goal, 0, 'f', 2);
        if (m.missing) {
            std::printf("%s: not measured (%s) — %s\n", qPrintable(figure.name), qPrintable(goal),
                        qPrintable(*m.missing));
            allMet = false;
            continue;
        }
        const double ratio = m.baseline > 0 ? m.subject / m.baseline : 0;
        bool met = m.baseline > 0 && ratio <= figure.goal;
        QString extra;
        if (m.reference) {
            const bench::Reference& r = *m.reference;
            const double against = r.baseline > 0 ? m.subject / r.baseline : 0;
            const bool referenceMet = r.baseline > 0 && against <= r.goal;
            extra += QStringLiteral("; %1: %2× (≤ %3×)%4, against %5 %6")
                         .arg(r.what)
                         .arg(against, 0, 'f', 2)
                         .arg(r.goal, 0, 'f', 2)
                         .arg(referenceMet ? QString() : QStringLiteral(" MISSED"))
                         .arg(r.baseline, 0, 'g', 3)
                         .arg(m.unit);
            met = met && referenceMet;
        }
        if (!m.note.isEmpty()) {
            extra += QStringLiteral("; ") + m.note;
        }
        std::printf("%s: %.2f× (%s)%s — %s: %.3g %s against %.3g %s%s\n", qPrintable(figure.name), ratio,
                    qPrintable(goal), met ? "" : " MISSED", qPrintable(figure.what), m.subject, qPrintable(m.unit),
                    m.baseline, qPrintable(m.unit), qPrintable(extra));
        std::fflush(stdout);
        allMet = allMet && met;
    }
    if (run == 0) {
        std::fprintf(stderr, "reelix-bench: no figure named %s\n", qPrintable(wanted.join(QLatin1Char(' '))));
        return 2;
    }
    return allMet ? 0 : 1;
}
