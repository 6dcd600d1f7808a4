// The print job and result records as a client sends them: the input is split at newlines into
// "key=value" fields, each value sent as a text (or, after "#", as a number), then converted the
// way Print and Add convert them.

#include "QvClasses/Exceptions.h"
#include "app/AutomationRecords.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    QVariantMap record;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string line = input.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            const QString key = QString::fromStdString(line.substr(0, equals));
            const std::string value = line.substr(equals + 1);
            if (!value.empty() && value[0] == '#') {
                record.insert(key, QString::fromStdString(value.substr(1)).toDouble());
            } else {
                record.insert(key, QString::fromStdString(value));
            }
        }
        start = end + 1;
    }
    try {
        (void)dav::app::ConvertPrintJobInfo(record);
    } catch (const dav::Exception&) {
    }
    try {
        (void)dav::app::ConvertReportResultInfo(record);
    } catch (const dav::Exception&) {
    }
    return 0;
}
