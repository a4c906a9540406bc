export function LauncherPage() {
  return <main className="launcher-shell" />;
}
