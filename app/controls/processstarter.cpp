/*
 * Starts programs through QProcess behind an interface that can be replaced. ProcessStarter asks
 * the seam on every call, so a reference kept from before SetProcessStarter still means the old
 * starter.
 */
#include "app/controls/processstarter.h"

#include "app/controls/seam.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

class CQtProcessStarter : public IProcessStarter {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) override
    {
        QStringList args;
        for (const std::string& argument : arguments)
            args << QString::fromStdString(argument);
        // Each argument travels as its own list entry, so spaces in it need no quoting. True means
        // only that the program started, not that it succeeded.
        return QProcess::startDetached(QString::fromStdString(program), args, QString::fromStdString(workingFolder));
    }
};


}  // namespace

IProcessStarter& ProcessStarter()
{
    return CSeam<IProcessStarter, CQtProcessStarter>::Get();
}

void SetProcessStarter(IProcessStarter* starter)
{
    CSeam<IProcessStarter, CQtProcessStarter>::Replace(starter);
}
