// Small helpers for the example pages: call a function of the browser's page
// API when it is there, and say so when the page runs elsewhere.
function pageApi(path) {
  var obj = window;
  var parts = path.split(".");
  for (var i = 0; i < parts.length; i++) {
    if (obj == null) return null;
    obj = obj[parts[i]];
  }
  return typeof obj === "function" ? obj : null;
}

function callApi(path, args, message) {
  var status = document.getElementById("status");
  var parts = path.split(".");
  var owner = parts.length > 1 ? window[parts[0]] : window;
  var fn = pageApi(path);
  if (!fn) {
    if (status) status.textContent = "此页面不在本浏览器中运行：" + path + " 不可用。";
    return;
  }
  fn.apply(owner, args || []);
  if (status && message) status.textContent = message;
}
