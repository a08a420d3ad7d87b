/*
 * Registers the export methods the page can call, each a lambda that turns JSON arguments into
 * calls on one shared ExportService. Images arrive as Base64 and are decoded strictly, image lists
 * become FolderFile values, and counts and indexes must be unsigned JSON integers. It also fills
 * two service hooks: the tray action that opens the export folder and the open-at-login query.
 */
#include "install.h"

#include <QByteArray>

#include "export_service.h"
#include "platform/autostart.h"
#include "service/error.h"

namespace pavu {

namespace {

// Encoded images cross from the page as standard Base64.
std::string imageBytes(const Json& args, size_t index) {
    std::string text = argString(args, index);
    // With AbortOnBase64DecodingErrors any character outside the alphabet fails the decode instead
    // of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw Error("图片数据不是有效的 Base64");
    return decoded.decoded.toStdString();
}

std::vector<FolderFile> folderFiles(const Json& args, size_t index) {
    const Json& list = argAt(args, index);
    // A null or absent list gives no files rather than an error.
    if (list.is_null()) return {};
    if (!list.is_array()) throw Error("argument " + std::to_string(index + 1) + " must be a list");
    std::vector<FolderFile> files;
    for (const Json& item : list) {
        if (!item.is_object()) throw Error("图片列表的格式无效");
        // Missing fields default to empty text, and packing them as a two-element argument list
        // lets the same type checks and Base64 decoding apply as for top-level arguments.
        Json pair = Json::array({item.value("name", Json("")), item.value("data", Json(""))});
        files.push_back({argString(pair, 0), imageBytes(pair, 1)});
    }
    return files;
}

size_t argWholeNumber(const Json& args, size_t index) {
    const Json& v = argAt(args, index);
    // Negative, fractional and non-numeric values are all rejected here.
    if (!v.is_number_unsigned()) throw Error("argument " + std::to_string(index + 1) + " must be a whole number");
    return v.get<size_t>();
}

}  // namespace

void installExport(Services& services) {
    // Each lambda holds the shared pointer, so the service lives as long as any registered method
    // does.
    auto svc = std::make_shared<ExportService>(services, studioDialogs(services));
    auto& m = services.methods;
    m.add("CopyImage", [svc](CallContext&, const Json& a) {
        svc->copyImage(imageBytes(a, 0));
        return Json();
    });
    // The third argument, the file chosen beforehand, may be left out.
    m.add("SaveImage", [svc](CallContext&, const Json& a) {
        return Json(svc->saveImage(argString(a, 0), imageBytes(a, 1), argString(a, 2)));
    });
    m.add("PickSaveFile", [svc](CallContext&, const Json& a) { return Json(svc->pickSaveFile(argString(a, 0))); });
    // The third argument, the place chosen beforehand, may be left out.
    m.add("SaveFolder", [svc](CallContext&, const Json& a) {
        return Json(svc->saveFolder(argString(a, 0), folderFiles(a, 1), argString(a, 2)));
    });
    m.add("PickDeckFolder", [svc](CallContext&, const Json& a) {
        return Json(svc->pickDeckFolder(argString(a, 0), argWholeNumber(a, 1)));
    });
    // A deck card by card. The second argument of the beginning, the place chosen
    // beforehand, is left out when saving directly into the export folder.
    m.add("SaveFolderBegin", [svc](CallContext&, const Json& a) { return Json(svc->beginFolder(argString(a, 0), argString(a, 1))); });
    m.add("SaveFolderAdd", [svc](CallContext&, const Json& a) {
        svc->addFolderFile(argString(a, 0), argWholeNumber(a, 1), argString(a, 2), imageBytes(a, 3));
        return Json();
    });
    m.add("SaveFolderFinish", [svc](CallContext&, const Json& a) { return Json(svc->finishFolder(argString(a, 0))); });
    m.add("SaveFolderCancel", [svc](CallContext&, const Json& a) {
        svc->cancelFolder(argString(a, 0));
        return Json();
    });
    m.add("ChooseExportDir", [svc](CallContext&, const Json&) { return Json(svc->chooseExportDir()); });
    m.add("OpenFolder", [svc](CallContext&, const Json& a) {
        svc->openFolder(argString(a, 0));
        return Json();
    });
    m.add("Reveal", [svc](CallContext&, const Json& a) {
        const Json& path = argAt(a, 0);
        // A path that is not text is ignored, unlike the other methods, which read arguments
        // through argString.
        if (path.is_string()) svc->reveal(path.get<std::string>());
        return Json();
    });
    m.add("OpenExternal", [svc](CallContext&, const Json& a) {
        svc->openExternal(argString(a, 0));
        return Json();
    });
    m.add("SetOpenAtLogin", [svc](CallContext&, const Json& a) { return Json(svc->setOpenAtLogin(argBool(a, 0))); });

    // A tray action: a failure is ignored.
    services.openExportFolder = [svc] {
        try {
            svc->openFolder("");
        } catch (const std::exception&) {
        }
    };
    // The login state is read from the platform directly, not through the service.
    services.openAtLogin = [] { return openAtLogin(); };
}

}  // namespace pavu
