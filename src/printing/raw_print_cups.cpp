// The raw job on Linux: a CUPS job of format application/vnd.cups-raw to a named queue, so the
// printer receives the ESC/POS bytes untouched by any filter.
#include "printing/raw_print.h"

#ifndef _WIN32
#include <cups/cups.h>

#include <stdexcept>

namespace {

class CupsSpooler final : public RawSpooler {
public:
    ~CupsSpooler() override
    {
        if (_http)
            httpClose(_http);
    }

    bool openPrinter(const QString &printerName) override
    {
        _name = printerName.toUtf8();
        _http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        if (!_http)
            throw std::runtime_error("CUPS server unreachable");
        cups_dest_t *dest = cupsGetNamedDest(_http, _name.constData(), nullptr);
        if (!dest) {
            httpClose(_http);
            _http = nullptr;
            return false;
        }
        cupsFreeDests(1, dest);
        return true;
    }
    uint32_t startDocPrinter(const QString &jobName) override
    {
        _title = jobName.toUtf8();
        const int id = cupsCreateJob(_http, _name.constData(), _title.constData(), 0, nullptr);
        _job = id > 0 ? id : 0;
        return uint32_t(_job);
    }
    bool startPagePrinter() override
    {
        _docOpen = cupsStartDocument(_http, _name.constData(), _job, _title.constData(), CUPS_FORMAT_RAW, 1)
                   == HTTP_STATUS_CONTINUE;
        return _docOpen;
    }
    bool writePrinter(const QByteArray &bytes, uint32_t &written) override
    {
        written = 0;
        if (!_docOpen)
            return false;
        const bool sent = cupsWriteRequestData(_http, bytes.constData(), size_t(bytes.size())) == HTTP_STATUS_CONTINUE;
        // The server confirms the document only when it is finished, so the written count waits for that.
        _docOpen = false;
        const bool accepted = cupsFinishDocument(_http, _name.constData()) == IPP_STATUS_OK;
        if (!sent || !accepted)
            return false;
        written = uint32_t(bytes.size());
        _complete = true;
        return true;
    }
    bool endPagePrinter() override
    {
        if (!_docOpen)
            return true;
        _docOpen = false;
        return cupsFinishDocument(_http, _name.constData()) == IPP_STATUS_OK;
    }
    bool endDocPrinter() override
    {
        // A job whose data did not all arrive must not print half a receipt.
        if (_complete || _job == 0)
            return true;
        return cupsCancelJob2(_http, _name.constData(), _job, 0) == IPP_STATUS_OK;
    }
    bool closePrinter() override
    {
        if (_http)
            httpClose(_http);
        _http = nullptr;
        return true;
    }

private:
    http_t *_http = nullptr;
    QByteArray _name;
    QByteArray _title;
    int _job = 0;
    bool _docOpen = false;
    bool _complete = false;
};

} // namespace

std::unique_ptr<RawSpooler> systemSpooler()
{
    return std::make_unique<CupsSpooler>();
}
#endif
