/*
 * Asks the user for a save path or shows a message for the page, and answers through a Responder.
 * Both handlers are registered for the main loop, where GTK calls belong. Each checks its
 * arguments before it builds a dialog, so a rejection leaves nothing to free. It then moves the
 * Responder to the heap as the signal's user data, and the "response" handler answers, deletes it
 * and disposes of the dialog.
 */
#include <gtk/gtk.h>

#include <string>

#include "services/main_window.h"
#include "services/services.h"

namespace quillock::services {

namespace {

// The dialogs run on the main loop without a nested loop of their own: they
// answer from their "response" signal, so the window stays live meanwhile.

void save(const nlohmann::json& args, Responder r) {
  std::string default_path;
  // A missing or null defaultPath means no suggestion; a value of another type is rejected.
  if (auto it = args.find("defaultPath"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return r.reject("defaultPath must be a text");
    default_path = it->get<std::string>();
  }
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save File", main_window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  auto* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (!default_path.empty()) {
    gchar* name = g_path_get_basename(default_path.c_str());
    // "/home/a/notes.txt" opens the folder "/home/a" with the name "notes.txt" filled in. A bare
    // "notes.txt" sets the name alone, since its dirname would be ".", which is no folder the page
    // chose.
    if (g_path_is_absolute(default_path.c_str())) {
      gchar* folder = g_path_get_dirname(default_path.c_str());
      gtk_file_chooser_set_current_folder(files, folder);
      g_free(folder);
    }
    gtk_file_chooser_set_current_name(files, name);
    g_free(name);
  }
  // The plus turns the captureless lambda into a plain function pointer, which G_CALLBACK can
  // cast; the Responder therefore has to travel as user data.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer user) {
                     auto* responder = static_cast<Responder*>(user);
                     // Cancelling or closing the dialog leaves path null and resolves with null,
                     // so the page can tell it from a failure, which rejects.
                     gchar* path = response == GTK_RESPONSE_ACCEPT
                                       ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                       : nullptr;
                     // File names are bytes in the file system's encoding; the page gets text.
                     gchar* text = path ? g_filename_to_utf8(path, -1, nullptr, nullptr, nullptr) : nullptr;
                     if (path != nullptr && text == nullptr)
                       responder->reject("the chosen file name cannot be written as text; choose another name");
                     else if (text != nullptr)
                       responder->resolve(std::string(text));
                     else
                       responder->resolve(nullptr);
                     // g_free accepts null, so these two calls serve the cancelled and
                     // unconvertible cases as well.
                     g_free(text);
                     g_free(path);
                     delete responder;
                     // A native dialog is not a widget that GTK owns: this drops the reference
                     // that gtk_file_chooser_native_new gave.
                     g_object_unref(dialog);
                   }),
                   new Responder(std::move(r)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void message(const nlohmann::json& args, Responder r) {
  auto it = args.find("message");
  if (it == args.end() || !it->is_string()) return r.reject("message needs a text");
  // "%s": the page's text is shown as it is, never read as a format or markup.
  GtkWidget* box = gtk_message_dialog_new(main_window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", it->get_ref<const std::string&>().c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Quillock");
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer user) {
                     auto* responder = static_cast<Responder*>(user);
                     // The response code is ignored, so closing the window answers just as OK
                     // does.
                     responder->resolve(nullptr);
                     delete responder;
                     // GTK itself holds the reference to a toplevel window, so it is destroyed
                     // here rather than unreferenced.
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   new Responder(std::move(r)));
  gtk_widget_show(box);
}

// Replaces alert (fire and forget) and confirm (a promise) with dialog commands.
std::string dialog_script() {
  return R"JS((() => {
  window.alert = (message) => {
    window.__QUILLOCK__.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => window.__QUILLOCK__.invoke("plugin:dialog|confirm", { message: String(message) });
})();
)JS";
}

}  // namespace

ServiceRegistration dialog_service() {
  ServiceRegistration service{"dialog", dialog_script(), {}};
  service.add("save", CommandThread::main_loop,
              {"the chosen file name cannot be written as text; choose another name"}) =
      [](Invocation inv, const ResolvedScope&, Responder r) { save(inv.args, std::move(r)); };
  service.add("message", CommandThread::main_loop, {}) = [](Invocation inv, const ResolvedScope&, Responder r) {
    message(inv.args, std::move(r));
  };
  return service;
}

}  // namespace quillock::services
